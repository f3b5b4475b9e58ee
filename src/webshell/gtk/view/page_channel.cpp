#include "webshell/gtk/view/page_channel.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "webshell/gtk/view/web_context.hpp"
#include "webshell/log.hpp"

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
    // The text for the listeners, which keeps the bytes alive as long as any of them needs it.
    SharedText shared() const {
        return SharedText(std::shared_ptr<GBytes>(g_bytes_ref(bytes.get()), g_bytes_unref), view());
    }
};

std::optional<JsText> text_of(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    if (!bytes) return std::nullopt;
    return JsText{std::move(bytes)};
}

std::optional<JsText> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    return text_of(value.get());
}

// An array property whose every element is a string; nothing when anything else is found.
std::optional<std::vector<JsText>> strings_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    GObjectPtr<JSCValue> array(jsc_value_object_get_property(object, name));
    if (!array || !jsc_value_is_array(array.get())) return std::nullopt;
    GObjectPtr<JSCValue> length(jsc_value_object_get_property(array.get(), "length"));
    if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
    const double count = jsc_value_to_double(length.get());
    if (!(count >= 0 && count <= G_MAXUINT)) return std::nullopt;
    std::vector<JsText> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (guint i = 0; i < static_cast<guint>(count); ++i) {
        GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(array.get(), i));
        auto text = text_of(item.get());
        if (!text) return std::nullopt;
        texts.push_back(std::move(*text));
    }
    return texts;
}

// Top frame only, before any page script. world: nullptr for the page's main world.
void add_user_script(WebKitUserContentManager* manager, const std::string& source,
                     const char* world) {
    const auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    const std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>> script(
        world == nullptr ? webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr)
                         : webkit_user_script_new_for_world(source.c_str(), frames, time, world,
                                                            nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

// One call carries at most about this much text to a page; a larger payload goes alone.
constexpr std::size_t kBatchText = std::size_t{8} << 20;

// One document's share of the events delivered together: the JSON array
// [{"event": name, "ids": [listener numbers], "payload": payload}, ...], built in a GString so
// that the GVariant can take it over without another copy of the payloads.
struct DocumentBatch {
    std::string document;
    GStringPtr text;
};

void append_event(GString* text, const PageEvent& event, const std::vector<ListenerId>& ids) {
    g_string_append(text, text->len > 1 ? ",{\"event\":\"" : "{\"event\":\"");
    // Names are lower-case letters, digits and hyphens: nothing in them needs escaping.
    g_string_append_len(text, event.name.data(), static_cast<gssize>(event.name.size()));
    g_string_append(text, "\",\"ids\":[");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) g_string_append_c(text, ',');
        g_string_append_printf(text, "%" G_GUINT64_FORMAT, static_cast<guint64>(ids[i]));
    }
    g_string_append(text, "],\"payload\":");
    g_string_append_len(text, event.payload.data(), static_cast<gssize>(event.payload.size()));
    g_string_append_c(text, '}');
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
    context_.pages_listen = shared.pages_listen;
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
    signals_.connect(manager_.get(), signal.c_str(), on_message, this);
}

PageChannel::~PageChannel() {
    signals_.disconnect_all();
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        manager_.get(), shared_.scripts.handler.c_str(), shared_.scripts.world.c_str());
}

gboolean PageChannel::on_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<PageChannel*>(data);
    // Only the relay can post here, and it sets all three itself: the address of the document
    // it runs in (the top frame of this view), that document's random name, and the texts of
    // the calls it was handed since it last posted, in order, which are the one part a page
    // controls.
    auto href = string_property(message, "href");
    auto document = string_property(message, "document");
    if (!href || !document) {
        log::debug("a page channel message without its address or document was dropped");
        webkit_script_message_reply_return_error_message(reply, "malformed message");
        return TRUE;
    }
    const CallerOrigin caller = caller_origin(href->view(), self->shared_.own_scheme, kShellHost);
    // A page that no rule admits is refused before its calls are even converted: they can be
    // hundreds of MB, and converting and checking them would hold this thread for seconds. The
    // relay rejects each of the message's calls with this text.
    if (auto refused = caller_refusal(self->context_, caller)) {
        log::debug("refused the page calls of " + log::loggable_address(href->view()) + ": " +
                   *refused);
        webkit_script_message_reply_return_error_message(reply, refused->c_str());
        return TRUE;
    }
    auto calls = strings_property(message, "calls");
    if (!calls) {
        log::debug("a page channel message without its calls was dropped");
        webkit_script_message_reply_return_error_message(reply, "malformed message");
        return TRUE;
    }
    // Each call is decided on its own, as if it had come alone; the answers go back together.
    std::string answers = "[";
    for (const auto& call : *calls) {
        if (answers.size() > 1) answers += ',';
        answers += answer_page_call(self->context_, caller, document->view(), call.shared());
    }
    answers += ']';
    GObjectPtr<JSCValue> value(
        jsc_value_new_string(jsc_value_get_context(message), answers.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
}

void PageChannel::deliver(const std::vector<OutgoingPageEvent>& events) {
    std::vector<DocumentBatch> batches;
    auto send = [this](DocumentBatch& batch) {
        g_string_append_c(batch.text.get(), ']');
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert_value(&dict, "doc", g_variant_new_string(batch.document.c_str()));
        g_variant_dict_insert_value(
            &dict, "events", g_variant_new_take_string(g_string_free(batch.text.release(), FALSE)));
        const GVariantPtr arguments = take_variant(g_variant_dict_end(&dict));
        // Passed as arguments, never spliced into script text.
        webkit_web_view_call_async_javascript_function(
            view_, shared_.scripts.deliver_body.c_str(), -1, arguments.get(),
            shared_.scripts.world.c_str(), nullptr, nullptr, nullptr, nullptr);
        batch.text.reset(g_string_new("["));
    };
    for (const auto& outgoing : events) {
        const PageEvent& event = outgoing.event;
        if (outgoing.window_label && *outgoing.window_label != context_.window_label) continue;
        const auto listening = listeners_.listening(event.name, outgoing.number);
        // Most events have no page listener (a save's payload can be 100 MB): nothing to check
        // then.
        if (listening.empty()) continue;
        // The batch is JSON and its GVariant string must be UTF-8: checked payloads always are,
        // and checked names need no escaping, so this only guards the process.
        if (!valid_event_name(event.name) ||
            !g_utf8_validate(event.payload.data(), static_cast<gssize>(event.payload.size()),
                             nullptr)) {
            log::debug("an event for the pages that is not UTF-8 was dropped (" +
                       std::to_string(event.payload.size()) + " bytes)");
            continue;
        }
        for (const auto& [document, ids] : listening) {
            auto batch = std::find_if(batches.begin(), batches.end(),
                                      [&](const auto& b) { return b.document == document; });
            if (batch == batches.end()) {
                batches.push_back({document, GStringPtr(g_string_new("["))});
                batch = batches.end() - 1;
            } else if (batch->text->len > 1 &&
                       batch->text->len + event.payload.size() > kBatchText) {
                send(*batch);
            }
            append_event(batch->text.get(), event, ids);
        }
    }
    for (auto& batch : batches) {
        if (batch.text->len > 1) send(batch);
    }
}

}  // namespace webshell::gtk
