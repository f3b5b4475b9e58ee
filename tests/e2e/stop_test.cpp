// What a page cannot make the program do to the desktop, and how the desktop stops it: a flood of
// outside addresses starts a bounded number of handlers and a bounded number of warnings, and
// SIGTERM (a log-out), SIGINT and SIGHUP end it through its exit path, as Ctrl+Q does.
#include <csignal>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"

namespace dorvan::test {
namespace {

using namespace std::chrono_literals;

using Stop = BridgeSession;

constexpr int kFlood = 500;
constexpr const char* kFloodHost = "https://hedef.localhost";

// 500 distinct addresses at once, then, at step 1, one address 20 times at once.
constexpr const char* kFloodScript = R"js(
(async function () {
  // The test's clock starts when this has arrived, before anything is emitted.
  await report({type: 'flooding'});
  var sent = [];
  for (var i = 0; i < 500; i++) {
    sent.push(shell.event.emit('dorvan-open-url',
        {url: 'https://hedef.localhost/toplanti/' + i + '?gizli=anahtar' + i}));
  }
  await Promise.all(sent);
  await report({type: 'flooded'});
  if (!await step(1)) return;
  sent = [];
  for (var k = 0; k < 20; k++) {
    sent.push(shell.event.emit('dorvan-open-url', {url: 'https://hedef.localhost/tekrar?gizli=1'}));
  }
  await Promise.all(sent);
  report({type: 'repeated'});
})();
)js";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(Stop, AFloodOfOutsideAddressesStartsABoundedNumberOfHandlers) {
    set_step(0);
    service->set_page("/", page(kFloodScript));
    app = launch();
    ASSERT_TRUE(app);
    ASSERT_TRUE(wait_for_report({{"type", "flooding"}}, kStartTimeout)) << app->stderr_text();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for_report({{"type", "flooded"}})) << app->stderr_text();

    // The run of drops is over a second after its last drop, and the log says how many it
    // dropped: every address that was not opened.
    const std::string ended = "stopped dropping addresses to open: ";
    ASSERT_TRUE(wait_until([&] { return app->stderr_text().find(ended) != std::string::npos; },
                           kStepTimeout))
        << app->stderr_text();
    const auto elapsed = std::chrono::steady_clock::now() - began;
    std::string err = app->stderr_text();
    const auto at = err.find(ended) + ended.size();
    const std::size_t dropped = std::stoul(err.substr(at, err.find(' ', at) - at));
    ASSERT_LT(dropped, static_cast<std::size_t>(kFlood));
    const std::size_t opened = kFlood - dropped;
    // The handlers started record themselves as they run.
    EXPECT_TRUE(wait_until([&] { return opened_addresses().size() >= opened; }, kStepTimeout));
    const auto addresses = opened_addresses();
    EXPECT_EQ(addresses.size(), opened);
    for (const auto& a : addresses)
        EXPECT_EQ(a.rfind(std::string(kFloodHost) + "/toplanti/", 0), 0u) << a;

    // A burst of 10, then 5 a second while the flood lasted; a second more for the clocks.
    const auto seconds = std::chrono::duration<double>(elapsed + 1s).count();
    EXPECT_GE(opened, 10u);
    EXPECT_LE(static_cast<double>(opened), 10 + 5 * seconds) << seconds << " s";

    // Two warnings for the whole flood: what was dropped first, and how many in all. No query.
    EXPECT_EQ(count_of(err, "dorvan-WARNING"), 2u) << err;
    EXPECT_EQ(count_of(err, "not opening " + std::string(kFloodHost) + "/toplanti/"), 1u) << err;
    EXPECT_EQ(err.find("gizli"), std::string::npos) << err;

    // The same address 20 times at once: opened once, the rest told once and counted.
    set_step(1);
    ASSERT_TRUE(wait_for_report({{"type", "repeated"}})) << app->stderr_text();
    ASSERT_TRUE(wait_until([&] { return count_of(app->stderr_text(), ended) == 2; }, kStepTimeout))
        << app->stderr_text();
    err = app->stderr_text();
    EXPECT_NE(err.find(ended + "19 were dropped"), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "not opening " + std::string(kFloodHost) +
                                "/tekrar again: it was opened less than a second ago"),
              1u)
        << err;
    EXPECT_EQ(count_of(err, "dorvan-WARNING"), 4u) << err;
    std::size_t repeats = 0;
    for (const auto& a : opened_addresses()) {
        if (a == std::string(kFloodHost) + "/tekrar?gizli=1") ++repeats;
    }
    EXPECT_EQ(repeats, 1u);
}

// Folders of the tray's image in the runtime folder.
std::vector<std::filesystem::path> tray_folders(const Desktop& desktop) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(desktop.home() / ".runtime", ec)) {
        if (entry.path().filename().string().find("-tray-") != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST_F(Stop, SignalsEndTheProgramThroughItsExitPath) {
    // Each run reads what the run before it stored, stores its own, then reports.
    auto start_run = [&](int run) {
        Page page = scripted_page(
            "var before = localStorage.getItem('k');\n"
            "localStorage.setItem('k', 'run" +
            std::to_string(run) +
            "');\n"
            "dorvanReport({type: 'storage', run: " +
            std::to_string(run) + ", before: before});\n");
        page.headers.emplace_back("Set-Cookie", "dorvan_session=s" + std::to_string(run) +
                                                    "; Path=/; Secure; HttpOnly; Max-Age=86400");
        service->set_page("/", page);
        start_app();
    };
    // What the run found of the run before it: its localStorage value and its cookie.
    auto expect_kept_from = [&](int run) {
        const auto r = wait_for_report({{"type", "storage"}, {"run", run + 1}});
        ASSERT_TRUE(r) << app->stderr_text();
        std::string cookie;
        int seen = 0;
        for (const auto& q : service->requests()) {
            if (q.path == "/" && q.host == "dorvan.localhost" && ++seen == run + 1)
                cookie = q.cookie;
        }
        if (run == 0) {
            EXPECT_TRUE((*r)["before"].is_null()) << r->dump();
            EXPECT_EQ(cookie.find("dorvan_session="), std::string::npos) << cookie;
        } else {
            EXPECT_EQ((*r)["before"], "run" + std::to_string(run)) << r->dump();
            EXPECT_NE(cookie.find("dorvan_session=s" + std::to_string(run)), std::string::npos)
                << cookie;
        }
    };

    const struct {
        const char* name;
        int signal;
        int second;  // 0: none; otherwise sent straight after the first
    } cases[] = {
        {"SIGTERM, as at log-out", SIGTERM, 0},
        {"SIGINT", SIGINT, 0},
        {"SIGHUP, and a SIGTERM while it stops", SIGHUP, SIGTERM},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        ASSERT_NO_FATAL_FAILURE(start_run(run));
        ASSERT_NO_FATAL_FAILURE(expect_kept_from(run - 1));
        ASSERT_TRUE(wait_until([&] { return tray_folders(*desktop).size() == 1; }, kStepTimeout))
            << app->stderr_text();

        ASSERT_TRUE(app->send_signal(c.signal));
        if (c.second != 0) app->send_signal(c.second);
        EXPECT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
        EXPECT_EQ(tray_folders(*desktop), std::vector<std::filesystem::path>{});
        app.reset();
    }
    // The last run's data, written on its way out.
    ASSERT_NO_FATAL_FAILURE(start_run(run + 1));
    expect_kept_from(run);
}

}  // namespace
}  // namespace dorvan::test
