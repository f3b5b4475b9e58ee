// Calls from pages, as the page interface object sends them: read, decided by the access
// rules, carried out, answered. Platform-neutral; the backend supplies the caller's origin.
//
// A call is a JSON object {"id": N, "op": "...", "args": {...}}, with a "payload" member for
// emit and emitTo (null when left out). The page makes the text in one piece, and the payload
// is checked with the rest in one pass and handed on as a part of the text: tens of MB are
// neither joined, parsed into values nor copied on the way.
//   event.emit      {"event": name}                                        , payload
//   event.emitTo    {"target": {"kind": "app"} | {"kind": "window", "label": text},
//                    "event": name}                                        , payload
//   event.listen    {"event": name}                      answers the listener number
//                                                        (PageListeners::kMaxPerDocument)
//   event.unlisten  {"event": name, "listener": number}
//   app.getName {}, app.getVersion {}, window.setTitle {"title": text},
//   webview.setZoom {"factor": number > 0}
// An emit for the native listeners (emit, and emitTo the app) is refused with "busy..." while
// they are too far behind (FromPageLimits); then no page hears it either.
// The answer is {"id": N, "ok": true, "value": ...} or {"id": N, "ok": false, "error": text}
// ("id" is null when the call had none that could be read).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webshell/app_context.hpp"
#include "webshell/common/access_check.hpp"
#include "webshell/event_bus.hpp"
#include "webshell/result.hpp"

namespace webshell {

// One web view's page listeners: which document registered which listener number for which
// name. Only permitted listen calls add to it. Found by name, so that an event costs only its
// own listeners, and bounded for each document, so that a page cannot grow it without end.
class PageListeners {
  public:
    // Far more than a page that listens once for each item of a board of thousands needs; a
    // listener costs a few hundred bytes and one number in each delivery of its event.
    static constexpr std::size_t kMaxPerDocument = 16384;

    explicit PageListeners(std::size_t max_per_document = kMaxPerDocument)
        : max_per_document_(max_per_document) {}

    // since: how many events had been sent to pages (EventBus::sent_to_pages) when it listened.
    // Nothing when the document has as many listeners as it may have.
    std::optional<ListenerId> add(std::string document, std::string name, std::uint64_t since);
    // Only the document and name that registered the listener can remove it.
    bool remove(std::string_view document, std::string_view name, ListenerId id);
    // The documents that hear the event of this name and number (OutgoingPageEvent), each with
    // its listener numbers in the order they listened: only listeners registered before that
    // event was sent.
    std::vector<std::pair<std::string, std::vector<ListenerId>>> listening(
        std::string_view name, std::uint64_t number) const;
    bool empty() const { return by_name_.empty(); }
    // Whether any document listens to this name now.
    bool hears(std::string_view name) const;
    void clear() {
        by_name_.clear();
        per_document_.clear();
    }

  private:
    struct Entry {
        std::string document;
        std::uint64_t since;
    };
    std::size_t max_per_document_;
    // By name, then by number, which is also the order they listened in.
    std::map<std::string, std::map<ListenerId, Entry>, std::less<>> by_name_;
    std::map<std::string, std::size_t, std::less<>> per_document_;
    ListenerId next_id_ = 1;
};

// What the calls of one web view act on.
struct PageCallContext {
    const std::vector<PageAccessRule>* rules = nullptr;
    std::string window_label;
    EventBus* bus = nullptr;
    PageListeners* listeners = nullptr;
    const PackageIdentity* identity = nullptr;
    std::function<void(const std::string&)> set_title;
    std::function<void(double)> set_zoom;
    // Whether a page of any window listens to this name now; when none is set, pages may.
    std::function<bool(std::string_view name)> pages_listen;
};

// Whether the caller may make any call at all: an error when no rule of the window admits its
// origin for any operation. The backend asks this first, so that the calls of such a page,
// which can be hundreds of MB, are refused without being read.
MaybeError caller_refusal(const PageCallContext& context, const CallerOrigin& caller);

// `document` names the caller's document within the web view (set by the backend).
// call: the call's JSON text, {"id", "op", "args"} and for emit and emitTo "payload"; the
// payload the listeners get is a part of it, not a copy.
std::string answer_page_call(const PageCallContext& context, const CallerOrigin& caller,
                             std::string_view document, const SharedText& call);

}  // namespace webshell
