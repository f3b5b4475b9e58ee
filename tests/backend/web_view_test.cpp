/*
 * Turns asynchronous GLib and WebKit work into blocking steps for a test that runs on the main
 * loop's own thread. A load or a script is started, its callback changes a counter or a shared
 * flag, and wait_until iterates the default main context until a predicate sees the change. Loads
 * are told apart by two counters, finished_ and awaited_, so a wait is meant to follow the load it
 * belongs to. What a late callback may still write to is held by shared_ptr, so it can outlive the
 * call that made it.
 */
#include "web_view_test.hpp"

#include <gdk/gdkx.h>

#include <mutex>
#include <sstream>
#include <vector>

#include "display_environment.hpp"
#include "webshell/log.hpp"

namespace dorvan::test {

// The log sink holds its own reference to this, so the text and its lock live as long as the sink
// does.
struct LogLines {
    std::mutex mutex;
    std::string text;
};

namespace {

using webshell::gtk::GCharPtr;
using webshell::gtk::GErrorPtr;
using webshell::gtk::GObjectPtr;

using Clock = std::chrono::steady_clock;

// Made as the shell makes its views: one content manager each, so a page's message names its
// view, and no back-forward cache, so an old document never comes back with listeners.
WebKitWebView* make_view(WebKitWebContext* context) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // The new view has a floating reference, which gtk_container_add in SetUp takes over; the view
    // keeps its own references to the content manager and settings.
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content.get(), "settings",
                                        settings.get(), nullptr));
}

// Outlives a script that timed out: its callback still comes, and finds this.
struct ScriptRun {
    bool done = false;
    std::string text;
    std::string error;
};

// Takes ownership of the heap-allocated shared_ptr passed as data, so it is freed on success,
// error and cancellation alike. A cancelled call also ends here, with a null value and the error
// set.
void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<ScriptRun>> run(static_cast<std::shared_ptr<ScriptRun>*>(data));
    GErrorPtr error;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, webshell::gtk::into(error)));
    ScriptRun& out = **run;
    // Setting this before the result is filled in is fine: the waiter looks at it only after this
    // callback has returned to the loop.
    out.done = true;
    if (!value) {
        out.error = webshell::gtk::message_of(error);
    } else if (jsc_value_is_string(value.get())) {
        // The wrapper script returns JSON text or undefined, so a string here is already
        // serialized: a body that returns "a" gives the text with its quotes.
        GCharPtr json(jsc_value_to_string(value.get()));
        out.text = json.get();
    } else {
        out.text = "undefined";
    }
}

}  // namespace

void WebViewTest::SetUp() {
    log_ = std::make_shared<LogLines>();
    webshell::log::set_sink([lines = log_](webshell::log::Level, std::string_view message) {
        std::lock_guard lock(lines->mutex);
        lines->text.append(message).append("\n");
    });
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // gtk_widget_destroy drops GTK's own reference to a toplevel; this one keeps the object alive
    // until destroy_view resets it.
    window_ref_ = webshell::gtk::retain(window_);
    gtk_window_set_default_size(window_, 800, 600);
    gtk_window_set_title(window_, "backend");
    view_ = make_view(web_context());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    signals_.connect(view_, "load-changed", on_load_changed, this);
    gtk_widget_show_all(GTK_WIDGET(window_));
}

// Not in TearDown: what a test fixture built on the view (a channel, a guard) goes first.
WebViewTest::~WebViewTest() {
    destroy_view();
    // The sink goes after the view, so messages logged while the view is torn down are still
    // collected.
    webshell::log::set_sink({});
}

WebKitWebContext* WebViewTest::web_context() const {
    return backend_web_context().get();
}

void WebViewTest::destroy_view() {
    // The handler's user data is this fixture, so it is disconnected before the window is
    // destroyed and the loop runs again.
    signals_.disconnect_all();
    // A second call, such as the destructor's after a fixture's own, finds null here and destroys
    // nothing twice.
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
    view_ = nullptr;
    window_ref_.reset();
    // Runs what the destruction left ready, without blocking, and stops once nothing is pending.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool WebViewTest::logged(const std::string& text) const {
    return log_text().find(text) != std::string::npos;
}

std::string WebViewTest::log_text() const {
    std::lock_guard lock(log_->mutex);
    return log_->text;
}

void WebViewTest::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // WebKit emits this event after a failed load too, so the count means loads that ended, not
    // loads that succeeded.
    if (event == WEBKIT_LOAD_FINISHED) ++static_cast<WebViewTest*>(self)->finished_;
}

void WebViewTest::load_html(const std::string& html, const std::string& base_uri) {
    // Taken before the load starts, so that only a later finish satisfies the wait: with finished_
    // at 3, the wait holds once it reaches 4.
    awaited_ = finished_;
    webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
}

void WebViewTest::load_uri(const std::string& uri) {
    awaited_ = finished_;
    webkit_web_view_load_uri(view_, uri.c_str());
}

bool WebViewTest::wait_until_load_finished(std::chrono::milliseconds timeout) {
    const bool finished = wait_until([&] { return finished_ > awaited_; }, timeout);
    // Uses up every finish seen so far, also after a timeout. If two loads ended during the wait
    // and finished_ is 5, the next wait needs a sixth.
    awaited_ = finished_;
    return finished;
}

// The body sits in an inner async function, so its own return and await work while the wrapper
// still gets to serialize the result. The newline after it keeps a trailing line comment from
// swallowing the closing brace.
std::string WebViewTest::run_javascript_and_wait(const std::string& body,
                                                 std::chrono::milliseconds timeout) {
    // The page's JSON keeps the order of its keys (the engine's own conversion does not), taken
    // before the body runs, which may replace it.
    const std::string wrapped =
        "const stringifyResult = JSON.stringify;\n"
        "const result = await (async function () {\n" +
        body +
        "\n})();\n"
        "return result === undefined ? undefined : stringifyResult(result);";
    auto run = std::make_shared<ScriptRun>();
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    webkit_web_view_call_async_javascript_function(view_, wrapped.c_str(), -1, nullptr, nullptr,
                                                   nullptr, cancellable.get(), on_script_done,
                                                   new std::shared_ptr<ScriptRun>(run));
    if (!wait_until([&] { return run->done; }, timeout)) {
        g_cancellable_cancel(cancellable.get());
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller still needs a
        // string back.
        ADD_FAILURE() << "the script did not finish in time:\n" << body.substr(0, 500);
        return "error: timed out";
    }
    if (!run->error.empty()) {
        ADD_FAILURE() << "the script failed: " << run->error << "\n" << body.substr(0, 500);
        return "error: " + run->error;
    }
    return run->text;
}

bool WebViewTest::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Wakes the loop now and then, so the deadline is seen when nothing else happens.
    const guint tick = g_timeout_add(
        25, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Checked before the first iteration, so a condition that already holds returns without
    // running the loop, even with a zero timeout.
    bool held = done();
    while (!held && Clock::now() < deadline) {
        // Blocks until some source is ready. The 25 ms tick bounds that sleep, so the deadline is
        // overshot by little unless a handler itself runs long.
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    g_source_remove(tick);
    return held;
}

void WebViewTest::run_for(std::chrono::milliseconds time) {
    wait_until([] { return false; }, time);
}

bool WebViewTest::press_keys(const std::string& keys) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    // A widget that is not realized has no GdkWindow, and only an X11 window has the id xdotool
    // needs.
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return false;
    gtk_window_present(window_);
    const std::string id = std::to_string(gdk_x11_window_get_xid(gdk_window));
    std::vector<std::string> words = {"xdotool", "windowactivate",   "--sync", id,
                                      "key",     "--clearmodifiers", "--"};
    // Splits at whitespace, one key argument per word: "Tab Return" becomes two presses, in that
    // order.
    std::istringstream split(keys);
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<const char*> argv;
    // These pointers borrow from words, which must stay unchanged until the process has been
    // spawned.
    for (const auto& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    GErrorPtr error;
    GObjectPtr<GSubprocess> tool(
        g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, webshell::gtk::into(error)));
    if (!tool) {
        ADD_FAILURE() << "cannot run xdotool: " << webshell::gtk::message_of(error);
        return false;
    }
    // The loop keeps running meanwhile: the window manager's requests to this window need it.
    auto exited = std::make_shared<bool>(false);
    g_subprocess_wait_async(
        tool.get(), nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
            // The callback owns this copy of the shared_ptr, so an exit noticed after the wait
            // gave up still writes to a live flag.
            std::unique_ptr<std::shared_ptr<bool>> done(static_cast<std::shared_ptr<bool>*>(data));
            **done = true;
        },
        new std::shared_ptr<bool>(exited));
    if (!wait_until([&] { return *exited; }, 20s)) {
        g_subprocess_force_exit(tool.get());
        return false;
    }
    // The exit status is defined only for a process that exited by itself, not one ended by a
    // signal, so that is tested first.
    return g_subprocess_get_if_exited(tool.get()) && g_subprocess_get_exit_status(tool.get()) == 0;
}

TestService& WebViewTest::service() {
    if (!service_) {
        service_ = TestService::start(backend_certificate());
        if (!service_) ADD_FAILURE() << "the test service did not start";
    }
    return *service_;
}

}  // namespace dorvan::test
