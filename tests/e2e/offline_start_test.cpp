// A window that cannot reach the service shows the waiting page, which goes on to the start
// address once the service answers. A certificate error or an error status is no outage: the
// window keeps what the web view shows.
#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using OfflineStart = AppSession;

// Health probes, which only the waiting page sends.
std::string describe(const TestService& service) {
    std::string out = "requests:";
    for (const auto& r : service.requests()) out += " " + r.method + " " + r.host + r.path;
    return out;
}

int probes(const TestService& service) {
    int n = 0;
    for (const auto& r : service.requests()) n += r.path == "/api/health";
    return n;
}

// Reports {type: 'load', href} once loaded.
Page start_page() {
    return scripted_page("");
}

TEST_F(OfflineStart, TheWaitingPageTakesOverUntilTheServiceAnswers) {
    // Nothing listens on the service's port when the program starts.
    const std::uint16_t port = service->port();
    const std::string start = origin() + "/#/home";
    const std::vector<std::string> env = app_environment();
    service.reset();
    app = desktop->launch({DORVAN_BINARY}, env);
    ASSERT_TRUE(app);
    ASSERT_TRUE(wait_until(
        [&] { return app->stderr_text().find("showing the waiting page") != std::string::npos; },
        kStartTimeout))
        << app->stderr_text();

    // The service comes up: the waiting page's probe finds it and the start page follows.
    service = TestService::start(test_certificate(), port);
    ASSERT_TRUE(service) << "the service could not listen on port " << port << " again";
    service->set_page("/", start_page());
    auto shown = wait_for_report({{"type", "load"}});
    ASSERT_TRUE(shown) << app->stderr_text() << describe(*service);
    EXPECT_EQ((*shown)["href"], start);
    const auto requests = service->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().path, "/api/health") << "the start page came from the waiting page";
}

// What the window shows is the service's own answer or the web view's error: no probe ever
// comes, though the service is up and would answer one.
struct NoOutageRow {
    const char* name;
    int status;
    bool trusted;  // whether the binary trusts the service's certificate
};

void PrintTo(const NoOutageRow& row, std::ostream* out) {
    *out << row.name;
}

class NoOutage : public AppSession, public ::testing::WithParamInterface<NoOutageRow> {};

TEST_P(NoOutage, KeepsWhatTheWebViewShows) {
    const NoOutageRow& row = GetParam();
    Page page = start_page();
    page.status = row.status;
    service->set_page("/", page);
    std::vector<std::string> env = app_environment();
    if (!row.trusted) {
        std::erase_if(env,
                      [](const std::string& e) { return e.rfind("DORVAN_TEST_CA_FILE=", 0) == 0; });
    }
    app = desktop->launch({DORVAN_BINARY}, env);
    ASSERT_TRUE(app);
    if (row.trusted) {
        ASSERT_TRUE(wait_for_report({{"type", "load"}}, kStartTimeout))
            << app->stderr_text() << describe(*service);
    } else {
        ASSERT_TRUE(main_window({}, kStartTimeout)) << app->stderr_text();
    }
    // Longer than the waiting page's first probe (3 s) would take to come.
    EXPECT_FALSE(service->wait_for_requests([&](const auto&) { return probes(*service) > 0; }, 8s));
    EXPECT_EQ(app->stderr_text().find("showing the waiting page"), std::string::npos)
        << app->stderr_text();
}

const NoOutageRow kNoOutageRows[] = {
    {"AnErrorStatus", 503, true},
    {"AnUntrustedCertificate", 200, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, NoOutage, ::testing::ValuesIn(kNoOutageRows),
                         [](const ::testing::TestParamInfo<NoOutageRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace dorvan::test
