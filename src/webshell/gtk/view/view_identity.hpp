// What a web view's downloads are decided on: which window it belongs to, which top document it
// last committed, and who started what it loads. Kept on the view itself, since downloads name
// only their view.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webshell::gtk {

// A few addresses seen lately, each with a mark, for a while: enough to match a download to
// the load it came from, which WebKit does not link.
class RecentAddresses {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kKept = 16;
    static constexpr auto kFor = std::chrono::minutes(2);

    void note(std::string address, bool mark, Clock::time_point now);
    // The mark the address was last noted with, if it was lately.
    std::optional<bool> find(const std::string& address, Clock::time_point now) const;

  private:
    struct Seen {
        std::string address;
        bool mark;
        Clock::time_point when;
    };
    std::deque<Seen> seen_;
};

// A frame below the top document that the user pressed a key or button in.
struct TouchedFrame {
    std::string origin;  // as the frame's document gives it ("https://host:port", or "null")
    RecentAddresses::Clock::time_point last;
};

struct ViewIdentity {
    std::string window_label;
    std::optional<std::string> top_document;
    // The user's last key, button or touch in the view.
    std::optional<RecentAddresses::Clock::time_point> last_input;
    // Answers to navigations, marked true for the top document's own.
    RecentAddresses answers;
    // Navigations the user started, in any frame.
    RecentAddresses user_navigations;
    // The frames the user touched since the top document was committed, the latest last.
    std::vector<TouchedFrame> touched_frames;
};

// Also starts recording the user's input and the view's main resources.
void set_view_identity(WebKitWebView* view, std::string window_label);
// The address of the document the view's main frame has just committed.
void note_committed_document(WebKitWebView* view, const char* address);
// The user's input reached a frame of this origin below the top document (frame_input.hpp).
void note_frame_input(WebKitWebView* view, const std::string& origin);
// Whether the user started this navigation: WebKit calls it a user gesture, a link click or a
// form submission, and the user did press a key or button in the view just before. WebKit also
// calls "user gestures" what follows the shell's own scripts in a page, with no user in sight.
// One the user started is remembered for the download it may become.
bool user_started(WebKitWebView* view, WebKitNavigationAction* action);
// Null for a view the shell did not make.
const ViewIdentity* view_identity(WebKitWebView* view);

}  // namespace webshell::gtk
