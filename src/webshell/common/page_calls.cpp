#include "webshell/common/page_calls.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "webshell/common/json_members.hpp"
#include "webshell/log.hpp"

namespace webshell {
namespace {

using nlohmann::json;

constexpr const char* kBusy = "busy: the shell is still handling earlier events";
constexpr const char* kNotPermitted = "not permitted for this page";
constexpr const char* kTooManyListeners = "too many listeners in this page";

struct OperationName {
    std::string_view name;
    PageOperation operation;
};

constexpr OperationName kOperations[] = {
    {"event.emit", PageOperation::Emit},
    {"event.emitTo", PageOperation::EmitTo},
    {"event.listen", PageOperation::Listen},
    {"event.unlisten", PageOperation::Unlisten},
    {"app.getName", PageOperation::AppGetName},
    {"app.getVersion", PageOperation::AppGetVersion},
    {"window.setTitle", PageOperation::WindowSetTitle},
    {"webview.setZoom", PageOperation::WebviewSetZoom},
};

std::optional<PageOperation> operation_named(std::string_view name) {
    for (const auto& entry : kOperations) {
        if (entry.name == name) return entry.operation;
    }
    return std::nullopt;
}

std::string answer(const json& id, json value) {
    return json{{"id", id}, {"ok", true}, {"value", std::move(value)}}.dump();
}

std::string refuse(const json& id, const std::string& why) {
    return json{{"id", id}, {"ok", false}, {"error", why}}.dump();
}

std::string caller_text(const CallerOrigin& caller) {
    if (std::holds_alternative<LocalOrigin>(caller)) return "the shell's own page";
    return log::loggable_address(std::get<std::string>(caller));
}

// A refused call, told once: what was refused, from where and why, never what it carried.
std::string refuse_logged(const json& id, const CallerOrigin& caller, std::string_view op,
                          const std::string& why) {
    std::string message = "refused a page call";
    if (!op.empty()) message.append(" '").append(op).append("'");
    message.append(" from ").append(caller_text(caller)).append(": ").append(why);
    log::debug(message);
    return refuse(id, why);
}

const std::string* text_field(const json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// The event name of a call, and for emit and emitTo its payload; nothing when malformed.
// payload: the call's checked "payload" member, if it had one; an emit without one sends null,
// as JSON.stringify leaves out an undefined value.
std::optional<PageEvent> event_of(const json& args, const std::optional<SharedText>& payload,
                                  bool with_payload) {
    const std::string* name = text_field(args, "event");
    if (name == nullptr || !valid_event_name(*name)) return std::nullopt;
    if (!with_payload) return PageEvent{*name, {}};
    return PageEvent{*name, payload ? *payload : SharedText("null")};
}

std::string carry_out(const PageCallContext& context, const CallerOrigin& caller,
                      std::string_view document, const json& id, std::string_view op_name,
                      PageOperation operation, const json& args,
                      const std::optional<SharedText>& payload) {
    auto malformed = [&] { return refuse_logged(id, caller, op_name, "malformed call"); };
    const bool takes_payload =
        operation == PageOperation::Emit || operation == PageOperation::EmitTo;
    if (payload && !takes_payload) return malformed();
    if (takes_payload && payload) {
        const std::string* name = text_field(args, "event");
        if (name != nullptr && !context.bus->payload_fits(*name, payload->size())) {
            return refuse_logged(id, caller, op_name, "payload too large");
        }
    }
    switch (operation) {
        case PageOperation::Emit: {
            auto event = event_of(args, payload, true);
            if (!event) return malformed();
            // The native listeners first: when they are too far behind, the call is refused
            // whole and the pages do not hear it either.
            const PageEvent for_pages = *event;
            if (context.bus->deliver_from_page(std::move(*event)) == FromPage::Busy) {
                return refuse_logged(id, caller, op_name, kBusy);
            }
            // A page listener that comes later never hears it (OutgoingPageEvent), so when no
            // page listens now it is not queued for the pages: a save's 100 MB payload would
            // take the page queue's room until the main thread got to it.
            if (!context.pages_listen || context.pages_listen(for_pages.name)) {
                context.bus->send_to_pages(for_pages, std::nullopt);
            }
            return answer(id, nullptr);
        }
        case PageOperation::EmitTo: {
            auto event = event_of(args, payload, true);
            auto target = args.find("target");
            if (!event || target == args.end() || !target->is_object()) return malformed();
            const std::string* kind = text_field(*target, "kind");
            if (kind != nullptr && *kind == "app") {
                if (context.bus->deliver_from_page(std::move(*event)) == FromPage::Busy) {
                    return refuse_logged(id, caller, op_name, kBusy);
                }
                return answer(id, nullptr);
            }
            const std::string* label = text_field(*target, "label");
            if (kind == nullptr || *kind != "window" || label == nullptr) {
                return malformed();
            }
            context.bus->send_to_pages(std::move(*event), *label);
            return answer(id, nullptr);
        }
        case PageOperation::Listen: {
            auto event = event_of(args, payload, false);
            if (!event) return malformed();
            const auto listener = context.listeners->add(std::string(document), event->name,
                                                         context.bus->sent_to_pages());
            if (!listener) return refuse_logged(id, caller, op_name, kTooManyListeners);
            return answer(id, *listener);
        }
        case PageOperation::Unlisten: {
            auto event = event_of(args, payload, false);
            auto listener = args.find("listener");
            if (!event || listener == args.end() || !listener->is_number_unsigned()) {
                return malformed();
            }
            context.listeners->remove(document, event->name, listener->get<ListenerId>());
            return answer(id, nullptr);
        }
        case PageOperation::AppGetName:
            return answer(id, context.identity->product_name);
        case PageOperation::AppGetVersion:
            return answer(id, context.identity->version_text);
        case PageOperation::WindowSetTitle: {
            const std::string* title = text_field(args, "title");
            if (title == nullptr) return malformed();
            if (context.set_title) context.set_title(*title);
            return answer(id, nullptr);
        }
        case PageOperation::WebviewSetZoom: {
            auto factor = args.find("factor");
            if (factor == args.end() || !factor->is_number()) return malformed();
            const double value = factor->get<double>();
            if (!std::isfinite(value) || value <= 0) return malformed();
            if (context.set_zoom) context.set_zoom(value);
            return answer(id, nullptr);
        }
    }
    return malformed();
}

}  // namespace

std::optional<ListenerId> PageListeners::add(std::string document, std::string name,
                                             std::uint64_t since) {
    std::size_t& count = per_document_[document];
    if (count >= max_per_document_) return std::nullopt;
    ++count;
    const ListenerId id = next_id_++;
    by_name_[std::move(name)].emplace(id, Entry{std::move(document), since});
    return id;
}

bool PageListeners::remove(std::string_view document, std::string_view name, ListenerId id) {
    auto named = by_name_.find(name);
    if (named == by_name_.end()) return false;
    auto it = named->second.find(id);
    if (it == named->second.end() || it->second.document != document) return false;
    auto count = per_document_.find(document);
    if (count != per_document_.end() && --count->second == 0) per_document_.erase(count);
    named->second.erase(it);
    if (named->second.empty()) by_name_.erase(named);
    return true;
}

bool PageListeners::hears(std::string_view name) const {
    return by_name_.find(name) != by_name_.end();
}

std::vector<std::pair<std::string, std::vector<ListenerId>>> PageListeners::listening(
    std::string_view name, std::uint64_t number) const {
    std::vector<std::pair<std::string, std::vector<ListenerId>>> out;
    auto named = by_name_.find(name);
    if (named == by_name_.end()) return out;
    // In the order they listened, which is the order of their numbers.
    for (const auto& [id, e] : named->second) {
        if (e.since >= number) continue;
        // Named apart from the binding: clang 14 cannot capture a structured binding.
        const std::string& document = e.document;
        auto doc = std::find_if(out.begin(), out.end(),
                                [&](const auto& entry) { return entry.first == document; });
        if (doc == out.end()) {
            out.push_back({document, {id}});
        } else {
            doc->second.push_back(id);
        }
    }
    return out;
}

MaybeError caller_refusal(const PageCallContext& context, const CallerOrigin& caller) {
    if (origin_permitted(*context.rules, context.window_label, caller)) return std::nullopt;
    return std::string(kNotPermitted);
}

std::string answer_page_call(const PageCallContext& context, const CallerOrigin& caller,
                             std::string_view document, const SharedText& call) {
    // Checked whole in one pass, payload included; the small members are then parsed alone, and
    // the payload (tens of MB for an export) stays where it is.
    const auto members = object_members(call.view());
    if (!members) return refuse_logged(nullptr, caller, {}, "malformed call");
    auto parsed = [&](std::string_view name) {
        auto text = member_value(*members, name);
        return text ? json::parse(*text, nullptr, false) : json();
    };
    json id = parsed("id");
    if (!id.is_number_unsigned()) id = nullptr;
    const json op = parsed("op");
    const json args = parsed("args");
    if (id.is_null() || !op.is_string() || !args.is_object()) {
        return refuse_logged(id, caller, {}, "malformed call");
    }
    std::optional<SharedText> payload;
    if (auto text = member_value(*members, "payload")) payload = call.part(*text);
    const std::string& op_name = op.get_ref<const std::string&>();
    auto operation = operation_named(op_name);
    if (!operation) return refuse_logged(id, caller, {}, "unknown operation");
    // Decided before the arguments are even looked at: a refused caller learns nothing more.
    if (!page_call_permitted(*context.rules, *operation, context.window_label, caller)) {
        return refuse_logged(id, caller, op_name,
                             "'" + op_name + "' is not permitted for this page");
    }
    return carry_out(context, caller, document, id, op_name, *operation, args, payload);
}

}  // namespace webshell
