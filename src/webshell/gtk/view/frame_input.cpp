#include "webshell/gtk/view/frame_input.hpp"

#include <cstring>
#include <memory>
#include <string>

#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/view/view_identity.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kWorld = "webshell-frame-input";
constexpr const char* kHandler = "frameInput";
// An origin is short; anything longer is not one.
constexpr std::size_t kLongestOrigin = 2048;

// The input that lets a document act for the user (HTML's activation-triggering events), in the
// capture phase of the frame's window, so no page listener can stop it first. At most one report
// a second from a frame: the time of the latest matters, not every key.
constexpr const char* kScript = R"js((function () {
  if (window === window.top) return;
  var handler = window.webkit && window.webkit.messageHandlers.frameInput;
  if (!handler) return;
  var last = 0;
  function touched(event) {
    if (!event.isTrusted) return;
    var now = Date.now();
    if (now - last < 1000) return;
    last = now;
    handler.postMessage(String(self.origin));
  }
  ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function (type) {
    window.addEventListener(type, touched, true);
  });
})();)js";

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(message)) return;
    GCharPtr origin(jsc_value_to_string(message));
    if (!origin || std::strlen(origin.get()) > kLongestOrigin) return;
    note_frame_input(view, origin.get());
}

}  // namespace

void watch_frame_input(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>> script(
        webkit_user_script_new_for_world(kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                         nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
    // The view holds its manager, so the handler goes with the view.
    g_signal_connect_object(manager, (std::string("script-message-received::") + kHandler).c_str(),
                            G_CALLBACK(on_report), view, G_CONNECT_DEFAULT);
}

}  // namespace webshell::gtk
