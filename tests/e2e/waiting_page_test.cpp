// The waiting page of the shell's own origin: served for every path, probing the service every
// three seconds and moving on to the start address on any answer.
#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using WaitingPage = AppSession;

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

// The start address sends the window to a waiting page of another path of the shell's origin
// at each of its first three loads, and says it has arrived at the fourth. Each load picks its own
// next step, so a move the waiting page makes before the test looks cannot bring the wrong page.
constexpr const char* kStartAddressSteps = R"js(
var targets = ['dorvan://localhost/', 'dorvan://localhost/index.html',
               'dorvan://localhost/no/such/page?x=1#frag'];
var n = Number(sessionStorage.getItem('loads') || 0);
sessionStorage.setItem('loads', String(n + 1));
if (n < targets.length) location.href = targets[n];
else dorvanReport({type: 'arrived', href: location.href});
)js";

TEST_F(WaitingPage, EveryPathShowsItAndAnyAnswerMovesOn) {
    // The service is "down": probes fail without an answer.
    service->set_health(HealthMode::Drop);
    service->set_page("/", scripted_page(kStartAddressSteps));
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

    // A 503 is an answer too: nothing else could move the page on.
    service->set_health(HealthMode::Unavailable);
    ASSERT_TRUE(service->wait_for_requests([&](const auto&) { return count_requests("/") >= 2; },
                                           kStepTimeout));
    // Held again while the test looks: the page now waits at the second or the third path.
    service->set_health(HealthMode::Drop);
    const int probes_before = probes(*service);
    ASSERT_TRUE(service->wait_for_requests(
        [&](const auto&) { return probes(*service) > probes_before; }, kStepTimeout));
    const int loads_held = count_requests("/");
    EXPECT_TRUE(loads_held == 2 || loads_held == 3) << describe(*service);

    // An answer moves on from every path; from the last waiting page the start address, with
    // its route, is reached.
    service->set_health(HealthMode::Ok);
    EXPECT_TRUE(wait_for_report({{"type", "arrived"}, {"href", origin() + "/#/home"}}))
        << describe(*service);
    EXPECT_EQ(count_requests("/"), 4);
}

}  // namespace
}  // namespace dorvan::test
