// A web view of this process in a window of its own on the binary's private display, and the
// ways a test drives it: load a page, run a script in it and take its result, wait on the main
// loop for something to happen. Every wait has a limit, so a broken case fails instead of
// hanging.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/service/test_service.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace dorvan::test {

using namespace std::chrono_literals;

// A cold web process on a loaded 2-core machine can take this long.
inline constexpr std::chrono::milliseconds kLoadTimeout = 60s;
inline constexpr std::chrono::milliseconds kScriptTimeout = 60s;

class WebViewTest : public ::testing::Test {
  protected:
    void SetUp() override;
    ~WebViewTest() override;

    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return window_; }

    // The context the view is made on in SetUp: the binary's shared one (backend_web_context())
    // unless a test needs one of its own.
    virtual WebKitWebContext* web_context() const;
    // Ends the window and its view now, for a fixture with members the view must not outlive;
    // the destructor does it otherwise.
    void destroy_view();

    // The page's document gets base_uri as its address and origin, with nothing fetched.
    void load_html(const std::string& html, const std::string& base_uri);
    void load_uri(const std::string& uri);
    // The next load of the top document that finished since the last load_* or wait.
    bool wait_until_load_finished(std::chrono::milliseconds timeout = kLoadTimeout);
    // Runs `body` as the body of an async function in the page's own world and gives its result
    // (promises awaited) as JSON text, "undefined" for undefined. A thrown error or a timeout
    // fails the test and gives "error: <message>".
    std::string run_javascript_and_wait(const std::string& body,
                                        std::chrono::milliseconds timeout = kScriptTimeout);
    // Runs the main loop until done() holds or the time is up; whether it held.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs the main loop for this long, for tests that must see that nothing arrives.
    void run_for(std::chrono::milliseconds time);

    // Real key presses through the display's test extension into this window, e.g. "Tab Return".
    bool press_keys(const std::string& keys);

    // The https test service, started on first use; its pages are trusted by the view.
    TestService& service();

    // Whether the backend has logged a message containing `text` (warnings and debug alike)
    // since the test began.
    bool logged(const std::string& text) const;
    std::string log_text() const;

  private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    GtkWindow* window_ = nullptr;
    webshell::gtk::GObjectPtr<GtkWindow> window_ref_;
    WebKitWebView* view_ = nullptr;
    unsigned finished_ = 0;
    unsigned awaited_ = 0;
    std::unique_ptr<TestService> service_;
    // Written from any thread the backend logs on.
    std::shared_ptr<struct LogLines> log_;
    webshell::gtk::SignalConnections signals_;
};

}  // namespace dorvan::test
