// The reader of the page's calls: every text gets one answer that says which call it was and
// whether it was done; a text the strict parser refuses, or that is no object, is a malformed
// call; and an emitted payload reaches the pages as the call's "payload" member.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_rules.hpp"
#include "fuzz_check.hpp"
#include "json_reference.hpp"
#include "webshell/event_bus.hpp"
#include "webshell/page_calls.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Shell& s = shell();
    s.sent.clear();
    webshell::PageListeners listeners;
    webshell::PageCallContext context;
    context.rules = &s.rules;
    context.window_label = "main";
    context.bus = &s.bus;
    context.listeners = &listeners;
    context.identity = &s.identity;
    const auto caller = webshell::caller_origin("https://dorvan.localhost/", "dorvan", "localhost");

    const std::string answer_text = webshell::answer_page_call(context, caller, "d1", text);
    const json answer = json::parse(answer_text, nullptr, false);
    FUZZ_CHECK(answer.is_object() && answer.contains("id") && answer.contains("ok"));
    FUZZ_CHECK(answer["ok"].is_boolean());
    const bool ok = answer["ok"].get<bool>();
    FUZZ_CHECK(ok ? answer.contains("value") : answer["error"].is_string());

    const auto reference = dorvan::fuzz::reference_parse(text);
    if (!reference.accepted || !reference.value.is_object()) {
        FUZZ_CHECK(!ok && answer["id"].is_null() && answer["error"] == "malformed call");
        return 0;
    }
    if (!ok || reference.rewritten) return 0;
    const json& call = reference.value;
    FUZZ_CHECK(call["id"].is_number_unsigned() && answer["id"] == call["id"]);
    FUZZ_CHECK(call["op"].is_string() && call["args"].is_object());
    if (call["op"] == "event.emit") {
        FUZZ_CHECK(s.sent.size() == 1);
        const json payload = json::parse(s.sent[0].event.payload.view(), nullptr, false);
        FUZZ_CHECK(payload == call.value("payload", json()));
        FUZZ_CHECK(s.sent[0].event.name == call["args"]["event"]);
    }
    return 0;
}
