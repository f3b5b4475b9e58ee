// The waiting page of the shell's own origin: served for every path, probing the service every
// three seconds and moving on to the start address on any answer.
#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using WaitingPage = AppSession;

Page go_to(const std::string& address) {
    return scripted_page("location.href = '" + address + "';");
}

// Health probes sent by the waiting page: cross-site and in no-cors mode, as nothing else here
// fetches. A dropped connection is retried once by the web view, so one tick may count twice.
int probes(const TestService& service) {
    int n = 0;
    for (const auto& r : service.requests()) {
        auto mode = r.headers.find("sec-fetch-mode");
        auto site = r.headers.find("sec-fetch-site");
        n += r.path == "/api/health" && mode != r.headers.end() && mode->second == "no-cors" &&
             site != r.headers.end() && site->second == "cross-site";
    }
    return n;
}

// Times at which new probe ticks started, watched until `ticks` have been seen.
std::vector<std::chrono::steady_clock::time_point> watch_ticks(const TestService& service,
                                                               int ticks) {
    std::vector<std::chrono::steady_clock::time_point> seen;
    int last = probes(service);
    auto last_change = std::chrono::steady_clock::now() - 10s;
    wait_until(
        [&] {
            const int now = probes(service);
            const auto t = std::chrono::steady_clock::now();
            if (now > last) {
                if (t - last_change > 1s) seen.push_back(t);
                last_change = t;
                last = now;
            }
            return static_cast<int>(seen.size()) >= ticks;
        },
        kStepTimeout);
    return seen;
}

std::string describe(const TestService& service) {
    std::string out = "requests:";
    for (const auto& r : service.requests()) {
        out += "\n  " + r.method + " " + r.host + r.path;
        for (const auto& [k, v] : r.headers) out += " " + k + "=" + v;
    }
    return out;
}

TEST_F(WaitingPage, EveryPathShowsItAndAnyAnswerMovesOn) {
    // The service is "down": probes fail without an answer.
    service->set_health(HealthMode::Drop);
    service->set_page("/", go_to("dorvan://localhost/"));
    app = launch();
    ASSERT_TRUE(app);

    // It stays while probes fail, probing about every 3000 ms.
    ASSERT_TRUE(service->wait_for_requests([&](const auto&) { return probes(*service) >= 1; },
                                           kStartTimeout))
        << app->stderr_text() << describe(*service);
    const auto ticks = watch_ticks(*service, 3);
    ASSERT_EQ(ticks.size(), 3u) << describe(*service);
    const auto spacing = (ticks[2] - ticks[0]) / 2;
    EXPECT_GT(spacing, 2500ms);
    EXPECT_LT(spacing, 4500ms);
    EXPECT_EQ(count_requests("/"), 1);

    // A 503 is an answer too; the next waiting page is another path of the shell's origin.
    service->set_page("/", go_to("dorvan://localhost/index.html"));
    service->set_health(HealthMode::Unavailable);
    ASSERT_TRUE(service->wait_for_requests([&](const auto&) { return count_requests("/") == 2; },
                                           kStepTimeout));
    const int probes_before = probes(*service);
    ASSERT_TRUE(service->wait_for_requests(
        [&](const auto&) { return probes(*service) > probes_before; }, kStepTimeout));

    service->set_page("/", go_to("dorvan://localhost/no/such/page?x=1#frag"));
    service->set_health(HealthMode::Ok);
    ASSERT_TRUE(service->wait_for_requests([&](const auto&) { return count_requests("/") == 3; },
                                           kStepTimeout));
    const int probes_now = probes(*service);
    ASSERT_TRUE(service->wait_for_requests(
        [&](const auto&) { return probes(*service) > probes_now; }, kStepTimeout));

    // From the last waiting page the start address, with its route, is reached.
    service->set_page("/", scripted_page(""));
    EXPECT_TRUE(wait_for_report({{"type", "load"}, {"href", origin() + "/#/home"}}));
    EXPECT_EQ(count_requests("/"), 4);
}

}  // namespace
}  // namespace dorvan::test
