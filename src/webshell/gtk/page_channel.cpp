#include "webshell/gtk/page_channel.hpp"

#include <optional>

#include "webshell/gtk/web_context.hpp"

namespace webshell::gtk {
namespace {

// A string property of the relay's message, as UTF-8 bytes that stay owned by GLib: the call
// text can be tens of MB, and this way it is converted once and never copied again.
struct JsText {
    GBytesPtr bytes;
    std::string_view view() const {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        return {data, size};
    }
};

std::optional<JsText> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
    if (!bytes) return std::nullopt;
    return JsText{std::move(bytes)};
}

// Top frame only, before any page script. world: nullptr for the page's main world.
void add_user_script(WebKitUserContentManager* manager, const std::string& source,
                     const char* world) {
    const auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* script =
        world == nullptr ? webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr)
                         : webkit_user_script_new_for_world(source.c_str(), frames, time, world,
                                                            nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::string ids_text(const std::vector<ListenerId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ",";
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

}  // namespace

PageChannel::PageChannel(WebKitWebView* view, GtkWindow* window, std::string window_label,
                         const PageChannelShared& shared)
    : view_(view),
      manager_(retain(webkit_web_view_get_user_content_manager(view))),
      shared_(shared) {
    context_.rules = shared.rules;
    context_.window_label = std::move(window_label);
    context_.bus = shared.bus;
    context_.listeners = &listeners_;
    context_.identity = shared.identity;
    context_.set_title = [window](const std::string& title) {
        gtk_window_set_title(window, title.c_str());
    };
    context_.set_zoom = [view](double factor) { webkit_web_view_set_zoom_level(view, factor); };

    const PageChannelScripts& scripts = shared_.scripts;
    add_user_script(manager_.get(), scripts.interface_script, nullptr);
    add_user_script(manager_.get(), scripts.relay_script, scripts.world.c_str());
    // Registered in the private world only: page scripts, which run in the main world, have no
    // way to post to it.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager_.get(), scripts.handler.c_str(), scripts.world.c_str());
    const std::string signal = "script-message-with-reply-received::" + scripts.handler;
    message_signal_ =
        g_signal_connect(manager_.get(), signal.c_str(), G_CALLBACK(on_message), this);
}

PageChannel::~PageChannel() {
    g_signal_handler_disconnect(manager_.get(), message_signal_);
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        manager_.get(), shared_.scripts.handler.c_str(), shared_.scripts.world.c_str());
}

gboolean PageChannel::on_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<PageChannel*>(data);
    // Only the relay can post here, and it sets all three itself: the address of the document
    // it runs in (the top frame of this view), that document's random name, and the call text
    // it was handed, which is the one part a page controls.
    auto href = string_property(message, "href");
    auto document = string_property(message, "document");
    auto call = string_property(message, "call");
    if (!href || !document || !call) {
        webkit_script_message_reply_return_error_message(reply, "malformed message");
        return TRUE;
    }
    const CallerOrigin caller = caller_origin(href->view(), kShellScheme, kShellHost);
    const std::string answer =
        answer_page_call(self->context_, caller, document->view(), call->view());
    GObjectPtr<JSCValue> value(
        jsc_value_new_string(jsc_value_get_context(message), answer.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
}

void PageChannel::deliver(const PageEvent& event) {
    const auto listening = listeners_.listening(event.name);
    // Most events have no page listener (a save's payload can be 100 MB): nothing to check then.
    if (listening.empty()) return;
    // GVariant strings must be UTF-8; checked JSON always is, so this only guards the process.
    if (!g_utf8_validate(event.payload.data(), static_cast<gssize>(event.payload.size()),
                         nullptr)) {
        return;
    }
    for (const auto& [document, ids] : listening) {
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert_value(&dict, "doc", g_variant_new_string(document.c_str()));
        g_variant_dict_insert_value(&dict, "event", g_variant_new_string(event.name.c_str()));
        g_variant_dict_insert_value(&dict, "payload", g_variant_new_string(event.payload.c_str()));
        g_variant_dict_insert_value(&dict, "ids", g_variant_new_string(ids_text(ids).c_str()));
        GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
        // Passed as arguments, never spliced into script text.
        webkit_web_view_call_async_javascript_function(view_, shared_.scripts.deliver_body.c_str(),
                                                       -1, arguments, shared_.scripts.world.c_str(),
                                                       nullptr, nullptr, nullptr, nullptr);
        g_variant_unref(arguments);
    }
}

}  // namespace webshell::gtk
