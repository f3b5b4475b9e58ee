// A web process that ends comes back: the window reloads the page it showed, and when the
// reload's process ends too within 10 s, it shows the waiting page, which returns to the start
// address on its own. The page channel works in whatever document comes after.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app_session.hpp"
#include "support/rig/processes.hpp"

namespace dorvan::test {
namespace {

// Waits for the program's bridge in the document, opens LINK outside when the page defines one,
// and reports that it is ready.
constexpr const char* kReadyScript = R"js(
(async function () {
  var end = Date.now() + 30000;
  while (typeof window.dorvanOpenExternal !== 'function' && Date.now() < end) {
    await new Promise(function (r) { setTimeout(r, 20); });
  }
  if (typeof window.dorvanOpenExternal !== 'function') return;
  if (typeof LINK === 'string') window.dorvanOpenExternal(LINK);
  dorvanReport({type: 'ready', href: location.href});
})();
)js";

Page ready_page() {
    return scripted_page(kReadyScript);
}

// Opens `link` outside once the program's bridge is in the document.
Page opener_page(const std::string& link) {
    return scripted_page("var LINK = '" + link + "';\n" + kReadyScript);
}

struct Case {
    const char* name;
    int ends;  // web processes killed one after the other, each once the last reload is shown
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class WebProcess : public AppSession, public ::testing::WithParamInterface<Case> {
  protected:
    // Kills the view's web process with SIGKILL, as a crash or the system would end it; waits
    // for one that was not killed before.
    bool kill_web_process() {
        std::vector<pid_t> found;
        wait_until(
            [&] {
                found.clear();
                for (pid_t pid : web_processes(app->pid())) {
                    if (killed_.count(pid) == 0) found.push_back(pid);
                }
                return !found.empty();
            },
            kStepTimeout);
        for (pid_t pid : found) {
            if (::kill(pid, SIGKILL) != 0) return false;
            killed_.insert(pid);
        }
        return !found.empty();
    }

    std::set<pid_t> killed_;
};

TEST_P(WebProcess, EndsAndComesBackWithAWorkingChannel) {
    const Case& c = GetParam();
    // The start page moves on at once, so the page shown differs from the start address; the
    // query must never reach the log.
    const std::string shown = origin() + "/second?token=geheim";
    service->set_page("/", scripted_page("location.replace('/second?token=geheim');"));
    service->set_page("/second", ready_page());
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "ready"}, {"href", shown}}, kStartTimeout))
        << app->stderr_text();

    // The document that comes after the last end opens a link outside: only a working channel
    // gets it to xdg-open.
    const std::string link = "https://example.localhost/after-" + std::to_string(c.ends);
    if (c.ends == 1) {
        service->set_page("/second", opener_page(link));
    } else {
        service->set_page("/", opener_page(link));
    }

    ASSERT_TRUE(kill_web_process());
    // The page it showed comes back, not the start address.
    ASSERT_TRUE(wait_for_report_count({{"type", "load"}, {"href", shown}}, 2, kStartTimeout))
        << app->stderr_text();
    if (c.ends == 2) {
        // Again, well within 10 s of the reload: the waiting page probes the service, which
        // answers, and it goes on to the start address.
        ASSERT_TRUE(kill_web_process());
        EXPECT_TRUE(wait_until([&] { return count_requests("/api/health") > 0; }, kStartTimeout))
            << app->stderr_text();
        EXPECT_TRUE(
            wait_for_report({{"type", "ready"}, {"href", origin() + "/#/home"}}, kStartTimeout))
            << app->stderr_text();
    }

    EXPECT_TRUE(wait_until(
        [&] { return desktop->xdg_open_calls() == std::vector<std::vector<std::string>>{{link}}; },
        kStepTimeout))
        << app->stderr_text();
    // One reload each way; the start address only through the waiting page.
    EXPECT_EQ(count_requests("/second"), 2);
    EXPECT_EQ(count_requests("/"), c.ends == 1 ? 1 : 2);
    if (c.ends == 1) {
        EXPECT_EQ(count_requests("/api/health"), 0);
    }
    EXPECT_TRUE(app->running());

    const std::string err = app->stderr_text();
    SCOPED_TRACE(err);
    const std::string reloading = "crashed; reloading " + origin() + "/second";
    EXPECT_NE(err.find(reloading), std::string::npos);
    EXPECT_EQ(err.find("geheim"), std::string::npos);
    const bool waiting = err.find(
                             "crashed again within 10 s of its reload; showing the waiting "
                             "page") != std::string::npos;
    EXPECT_EQ(waiting, c.ends == 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebProcess,
                         ::testing::Values(Case{"OneEndReloadsThePageShown", 1},
                                           Case{"ASecondEndSoonAfterShowsTheWaitingPage", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine starts a new network process on its own when one ends, but the page shown would
// never reach the network again: it comes back as after its web process's end.
TEST_F(WebProcess, ALostNetworkProcessBringsThePageBackToTheNetwork) {
    service->set_page("/", ready_page());
    ASSERT_NO_FATAL_FAILURE(start_app({"G_MESSAGES_DEBUG=dorvan"}));
    ASSERT_TRUE(wait_for_report({{"type", "ready"}}, kStartTimeout)) << app->stderr_text();
    std::vector<pid_t> network;
    ASSERT_TRUE(wait_until([&] { return !(network = network_processes(app->pid())).empty(); },
                           kStepTimeout));
    ASSERT_EQ(network.size(), 1u);
    // Once the program watches it: before that, it could not have seen this one end.
    ASSERT_TRUE(wait_until(
        [&] {
            return app->stdout_text().find("watching the network process " +
                                           std::to_string(network[0])) != std::string::npos;
        },
        kStepTimeout));
    ASSERT_EQ(::kill(network[0], SIGKILL), 0);

    // The page reports again only if it reaches the network.
    EXPECT_TRUE(wait_for_report_count({{"type", "ready"}}, 2, kStartTimeout)) << app->stderr_text();
    EXPECT_TRUE(app->running());
    const std::string err = app->stderr_text();
    EXPECT_NE(err.find("the network process ended; reloading " + origin()), std::string::npos)
        << err;
}

}  // namespace
}  // namespace dorvan::test
