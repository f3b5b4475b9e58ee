// A top-document load that a page's frame started and that fails is no sign that the service
// is down: the window shows the web view's error page, not the waiting page, and nothing loops.
// From there the tray's sections and "Yenile" lead back to the service's start address.

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/rig/unused_port.hpp"
#include "tray_session.hpp"

namespace dorvan::test {
namespace {

constexpr const char* kTakvim = "\xF0\x9F\x93\x85 Takvim";
constexpr const char* kYenile = "\xF0\x9F\x94\x84 Yenile";

class FailedLoad : public TraySession {
  protected:
    void start_with_tray() {
        start_app({"G_MESSAGES_DEBUG=dorvan"});
        if (HasFatalFailure()) return;
        auto found = host->wait_for_item(kStartTimeout);
        ASSERT_TRUE(found) << host->log() << app->stderr_text();
        item = *found;
    }

    std::int32_t entry_id(const std::string& label) const {
        if (auto entries = host->menu(item)) {
            for (const auto& e : *entries) {
                if (e.label == label) return e.id;
            }
        }
        ADD_FAILURE() << "no menu entry " << label;
        return -1;
    }

    // The service's start page, with a frame of another origin (the service's host on another
    // port) that the user never touches and that sends the window to the service's host on a
    // port where nothing listens: the same site, so the web view lets it.
    void serve_framed_start_page() {
        service->set_page("/", scripted_page("var f = document.createElement('iframe');"
                                             "f.style.cssText = 'position:fixed;left:0;top:0;"
                                             "width:100vw;height:100vh;border:0';"
                                             "f.src = '" +
                                             framing->origin("dorvan.localhost") +
                                             "/__test/frame'; document.body.appendChild(f);"));
    }

    // Waits past the frame's move and a cycle of the waiting page.
    void let_the_frame_move_the_window() {
        ++moves;
        ASSERT_TRUE(wait_for_report_count({{"type", "frame-ready"}}, moves, kStartTimeout))
            << app->stderr_text();
        ASSERT_TRUE(wait_for_report_count({{"type", "moved"}}, moves, kStartTimeout))
            << app->stderr_text();
        serve_plain_start_page();
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }

    void serve_plain_start_page() { service->set_page("/", scripted_page("")); }

    std::string requested() const {
        std::string out;
        for (const auto& r : service->requests()) out += "\n" + r.method + " " + r.host + r.path;
        return out;
    }

    int health_probes() const {
        int n = 0;
        for (const auto& r : service->requests()) n += r.path == "/api/health";
        return n;
    }

    TrayItem item;
    std::size_t moves = 0;
    std::unique_ptr<TestService> framing = TestService::start(test_certificate());
};

TEST_F(FailedLoad, AFramesFailedMoveShowsTheErrorPageAndTheTrayLeadsBack) {
    ASSERT_TRUE(framing);
    const int dead = unused_port();
    ASSERT_NE(dead, 0);
    framing->set_page("/__test/frame", scripted_page(R"js(
function tell(o) {
  fetch(')js" + origin() + R"js(/__report', {method: 'POST', mode: 'no-cors',
                                          body: JSON.stringify(o)});
}
setTimeout(function () {
  tell({type: 'moved'});
  setTimeout(function () { top.location = 'https://dorvan.localhost:)js" +
                                                     std::to_string(dead) + R"js(/pano'; }, 300);
}, 500);
tell({type: 'frame-ready'});
)js"));
    serve_framed_start_page();
    ASSERT_NO_FATAL_FAILURE(start_with_tray());
    ASSERT_NO_FATAL_FAILURE(let_the_frame_move_the_window());

    // The error page stays: no waiting page, no probe, no return to the start address.
    EXPECT_EQ(count_requests("/"), 1);
    EXPECT_EQ(health_probes(), 0);
    EXPECT_EQ(app->stderr_text().find("showing the waiting page"), std::string::npos)
        << app->stderr_text();

    // A section of the tray: the service again, at that section.
    ASSERT_TRUE(host->click(item, entry_id(kTakvim)));
    auto calendar = wait_for_report({{"type", "load"}, {"href", origin() + "/#/calendar"}});
    EXPECT_TRUE(calendar) << app->stdout_text();

    // "Yenile" from the error page: the start address, not the address that failed.
    serve_framed_start_page();
    ASSERT_TRUE(host->click(item, entry_id(kYenile)));
    ASSERT_NO_FATAL_FAILURE(let_the_frame_move_the_window());
    const int loads = count_requests("/");
    ASSERT_TRUE(host->click(item, entry_id(kYenile)));
    EXPECT_TRUE(wait_until([&] { return count_requests("/") == loads + 1; }, kStepTimeout));
    EXPECT_TRUE(wait_for_report_count({{"type", "load"}, {"href", origin() + "/#/home"}}, 2));
    EXPECT_EQ(health_probes(), 0);

    // On the service's page "Yenile" reloads it where it is.
    ASSERT_TRUE(host->click(item, entry_id(kYenile)));
    EXPECT_TRUE(wait_until([&] { return count_requests("/") == loads + 2; }, kStepTimeout));
}

// The same with the service itself gone: a frame's move to the service's own origin fails for
// want of a connection, and that is still no reason for the waiting page; the tray's "Yenile"
// is the program's own load, and its failure is.
TEST_F(FailedLoad, AFramesMoveToTheServiceWhileItIsDownIsNoOutage) {
    ASSERT_TRUE(framing);
    const std::string service_origin = origin();
    framing->set_page("/__test/frame", scripted_page(R"js(
(async function () {
  dorvanReport({type: 'frame-ready'});
  while ((await (await fetch('/__test/go')).text()) !== '1') {
    await new Promise(function (r) { setTimeout(r, 200); });
  }
  dorvanReport({type: 'moved'});
  setTimeout(function () { top.location = ')js" + service_origin +
                                                     R"js(/pano'; }, 300);
})();
)js"));
    Page wait;
    wait.body = "0";
    wait.content_type = "text/plain";
    framing->set_page("/__test/go", wait);
    serve_framed_start_page();
    ASSERT_NO_FATAL_FAILURE(start_with_tray());
    auto reported = [&](const char* type) {
        for (const auto& r : framing->reports()) {
            if (r.value("type", "") == type) return true;
        }
        return false;
    };
    ASSERT_TRUE(wait_until([&] { return reported("frame-ready"); }, kStartTimeout));

    service.reset();
    wait.body = "1";
    framing->set_page("/__test/go", wait);
    ASSERT_TRUE(wait_until([&] { return reported("moved"); }, kStepTimeout));
    EXPECT_TRUE(wait_until(
        [&] {
            return app->stdout_text().find("shows the web view's error page for " + service_origin +
                                           "/pano") != std::string::npos;
        },
        kStepTimeout))
        << app->stdout_text();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_EQ(app->stderr_text().find("showing the waiting page"), std::string::npos)
        << app->stderr_text();

    ASSERT_TRUE(host->click(item, entry_id(kYenile)));
    EXPECT_TRUE(wait_until(
        [&] {
            return app->stderr_text().find("could not reach " + service_origin + "/ (") !=
                       std::string::npos &&
                   app->stderr_text().find("showing the waiting page") != std::string::npos;
        },
        kStepTimeout))
        << app->stderr_text();
}

}  // namespace
}  // namespace dorvan::test
