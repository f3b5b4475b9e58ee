// The reader of the page's calls: every text gets one answer that says which call it was and
// whether it was done; a text the strict parser refuses, or that is no object, is a malformed
// call; and an emitted payload reaches the pages as the call's "payload" member.
// An input is a run of calls separated by 0x1E (the next call comes from the same document) or
// 0x1F (from the other of two documents); neither byte is valid inside a call. So the listeners
// they leave behind are checked against a model: a listener is heard until its own document removes
// it, and no document holds more than it may.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_rules.hpp"
#include "fuzz_check.hpp"
#include "json_reference.hpp"
#include "webshell/common/page_calls.hpp"
#include "webshell/event_bus.hpp"

namespace {

using nlohmann::json;

struct Shell {
    std::vector<webshell::PageAccessRule> rules =
        dorvan::build_access_rules(dorvan::ServiceOrigin{"dorvan.localhost", std::nullopt}).value();
    webshell::PackageIdentity identity{"Dorvan Desktop", "1.1.0", {}, "com.dorvan.desktop"};
    std::vector<webshell::OutgoingPageEvent> sent;
    webshell::EventBus bus{
        [this](webshell::OutgoingPageEvent event) { sent.push_back(std::move(event)); }};
};

Shell& shell() {
    static Shell instance;
    return instance;
}

// Small, so that a run of a few calls reaches it.
constexpr std::size_t kMaxPerDocument = 2;
const char* const kDocuments[] = {"d1", "d2"};

// The listeners as the calls' answers say they should be: by name, by number, its document.
using ListenerModel = std::map<std::string, std::map<webshell::ListenerId, std::string>>;

std::size_t held_by(const ListenerModel& model, const std::string& document) {
    std::size_t count = 0;
    for (const auto& [name, listeners] : model) {
        for (const auto& [id, owner] : listeners) count += owner == document;
    }
    return count;
}

// Checks one call's answer; the listeners it added or removed go into the model.
// Returns false when the call cannot be followed in the model (its text was rewritten for the
// reference), after which the model is no longer checked.
bool check_call(Shell& s, const webshell::PageCallContext& context, const std::string& document,
                std::string_view text, ListenerModel& model) {
    s.sent.clear();
    const auto caller = webshell::caller_origin("https://dorvan.localhost/", "dorvan", "localhost");
    const std::string answer_text = webshell::answer_page_call(
        context, caller, document, webshell::SharedText(std::string(text)));
    const json answer = json::parse(answer_text, nullptr, false);
    FUZZ_CHECK(answer.is_object() && answer.contains("id") && answer.contains("ok"));
    FUZZ_CHECK(answer["ok"].is_boolean());
    const bool ok = answer["ok"].get<bool>();
    FUZZ_CHECK(ok ? answer.contains("value") : answer["error"].is_string());

    const auto reference = dorvan::fuzz::reference_parse(text);
    if (!reference.accepted || !reference.value.is_object()) {
        FUZZ_CHECK(!ok && answer["id"].is_null() && answer["error"] == "malformed call");
        return true;
    }
    if (reference.rewritten) return false;
    if (!ok) {
        // A listen refused for want of room: the document holds all it may.
        if (answer["error"] == "too many listeners in this page") {
            FUZZ_CHECK(held_by(model, document) == kMaxPerDocument);
        }
        return true;
    }
    const json& call = reference.value;
    FUZZ_CHECK(call["id"].is_number_unsigned() && answer["id"] == call["id"]);
    FUZZ_CHECK(call["op"].is_string() && call["args"].is_object());
    const json& args = call["args"];
    if (call["op"] == "event.emit") {
        FUZZ_CHECK(s.sent.size() == 1);
        const json payload = json::parse(s.sent[0].event.payload.view(), nullptr, false);
        FUZZ_CHECK(payload == call.value("payload", json()));
        FUZZ_CHECK(s.sent[0].event.name == args["event"]);
    } else if (call["op"] == "event.listen") {
        FUZZ_CHECK(answer["value"].is_number_unsigned());
        FUZZ_CHECK(held_by(model, document) < kMaxPerDocument);
        const auto id = answer["value"].get<webshell::ListenerId>();
        const std::string name = args["event"].get<std::string>();
        // Numbers are never given twice.
        for (const auto& [other, listeners] : model) FUZZ_CHECK(!listeners.contains(id));
        model[name][id] = document;
    } else if (call["op"] == "event.unlisten") {
        const std::string name = args["event"].get<std::string>();
        const auto id = args["listener"].get<webshell::ListenerId>();
        auto named = model.find(name);
        // Only the document that listened removes its listener.
        if (named != model.end() && named->second.contains(id) && named->second[id] == document) {
            named->second.erase(id);
            if (named->second.empty()) model.erase(named);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Shell& s = shell();
    webshell::PageListeners listeners(kMaxPerDocument);
    webshell::PageCallContext context;
    context.rules = &s.rules;
    context.window_label = "main";
    context.bus = &s.bus;
    context.listeners = &listeners;
    context.identity = &s.identity;

    ListenerModel model;
    bool followed = true;
    std::size_t at = 0;
    std::size_t calling = 0;
    for (;;) {
        const std::size_t end = std::min(input.find_first_of("\x1E\x1F", at), input.size());
        const std::string document = kDocuments[calling];
        followed = check_call(s, context, document, input.substr(at, end - at), model) && followed;
        if (followed) {
            // What the listeners hold is what the answers said.
            FUZZ_CHECK(listeners.empty() == model.empty());
            for (const auto& [name, expected] : model) {
                FUZZ_CHECK(listeners.hears(name));
                std::size_t heard = 0;
                for (const auto& [owner, ids] : listeners.listening(name, UINT64_MAX)) {
                    for (const auto id : ids) {
                        FUZZ_CHECK(expected.contains(id) && expected.at(id) == owner);
                        ++heard;
                    }
                }
                FUZZ_CHECK(heard == expected.size());
            }
        }
        if (end == input.size()) break;
        if (input[end] == '\x1F') calling = 1 - calling;
        at = end + 1;
    }
    return 0;
}
