#include "app/test_echo.hpp"

#ifdef DORVAN_TEST_HOOKS
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "webshell/log.hpp"

namespace dorvan {
namespace {

constexpr std::size_t kDelayPayloadLimit = 4096;

}  // namespace

void listen_for_test_echo(const webshell::ShellHandle& shell) {
    // The bus lives as long as the shell, which lives until the process ends.
    webshell::EventBus& bus = shell->event_bus();
    bus.listen(kTestEchoEvent, [&bus](const webshell::PageEvent& event) {
        // Only small payloads are read for the delay, so huge ones cost no parse here.
        const auto payload = event.payload.size() <= kDelayPayloadLimit
                                 ? nlohmann::json::parse(event.payload.view(), nullptr, false)
                                 : nlohmann::json();
        if (payload.is_object()) {
            auto delay = payload.find("delayMs");
            if (delay != payload.end() && delay->is_number_unsigned()) {
                const auto ms = std::min<std::uint64_t>(delay->get<std::uint64_t>(), 10000);
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
        }
        webshell::log::warn_if_failed("cannot echo a test event",
                                      bus.emit(kTestEchoedEvent, event.payload.str()));
    });
}

}  // namespace dorvan
#endif
