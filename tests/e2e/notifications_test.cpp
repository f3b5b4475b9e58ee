// Web notifications of the service's pages on the desktop: granted to the service from the start
// and refused to other hosts, shown by the desktop's notification service with the application's
// name and icon, replaced by tag, withdrawn on close(), and clicked: the window comes forward and
// the page's handler runs. Seen from recording notification services on the desktop's bus, with
// both interfaces a desktop may offer.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/rig/notification_server.hpp"
#include "support/rig/processes.hpp"

namespace dorvan::test {
namespace {

// Before any other script of the page: what the page is told first.
constexpr const char* kPermissionAtStart =
    "<script>window.permissionAtStart = window.Notification ? Notification.permission : "
    "'none';</script>";

// Helpers of the pages that notify.
constexpr const char* kNotifying = R"js(
// How a notification went: 'show', 'error' (not permitted) or 'timeout'.
function shown(n) {
  return new Promise(function (resolve) {
    n.addEventListener('show', function () { resolve('show'); });
    n.addEventListener('error', function () { resolve('error'); });
    setTimeout(function () { resolve('timeout'); }, 15000);
  });
}
function watched(n, name) {
  n.onclick = function () { report({type: 'click', which: name}); };
  n.onclose = function () { report({type: 'close', which: name}); };
  return n;
}
)js";

// A page of any host, in a frame or as the top document: what it was told first, what asking
// gives, and whether its notification shows; then on to the address in its "next" parameter.
constexpr const char* kAnyHostPage = R"js(
(async function () {
  var before = window.permissionAtStart;
  var requested = await Notification.requestPermission();
  var n = new Notification('sayfa ' + location.hostname, {body: location.href});
  await report({type: 'page', host: location.hostname, top: window === window.top,
                before: before, requested: requested, result: await shown(n)});
  var next = new URLSearchParams(location.search).get('next');
  if (next) location.href = next;
})();
)js";

// The service's start page: a frame of another host, then its own notifications, a step at a
// time, then on to another host, which moves on to a subdomain.
constexpr const char* kServicePage = R"js(
(async function () {
  report({type: 'start', permission: window.permissionAtStart});
  var frame = document.createElement('iframe');
  frame.src = OTHER + '/__test/any';
  document.body.appendChild(frame);
  await step(1);
  var first = watched(new Notification('Toplantı',
      {body: 'Saat 15:00 <b>& hazırlık</b>', tag: 'toplanti'}), 'first');
  report({type: 'first', result: await shown(first)});
  await step(2);
  var second = watched(new Notification('Toplantı ertelendi',
      {body: 'Saat 16:00', tag: 'toplanti'}), 'second');
  report({type: 'second', result: await shown(second)});
  await step(3);
  var third = watched(new Notification('Geçici', {body: 'kapanacak'}), 'third');
  var result = await shown(third);
  third.close();
  report({type: 'third', result: result});
  await step(4);
  location.href = OTHER + '/__test/any?next=' + encodeURIComponent(SUBDOMAIN + '/__test/any');
})();
)js";

// A page that shows one notification with a click handler and closes it at step 2.
constexpr const char* kClickPage = R"js(
(async function () {
  await step(1);
  var n = watched(new Notification('Yeni mesaj', {body: 'Ayşe: merhaba', tag: 'sohbet'}), 'n');
  report({type: 'shown', result: await shown(n)});
  await step(2);
  n.close();
  report({type: 'closed'});
})();
)js";

// A notification with a title and a body of 5 MB each, then 500 at once: 475 under five tags,
// then 25 untagged.
constexpr const char* kFloodPage = R"js(
(async function () {
  await step(1);
  var big = new Notification('\u00e7'.repeat(5 * 1024 * 1024 / 2),
      {body: '\ud83d\ude00'.repeat(5 * 1024 * 1024 / 4), tag: 'buyuk'});
  report({type: 'big', result: await shown(big)});
  await step(2);
  for (var i = 0; i < 500; i++) {
    var tag = i < 475 ? 'etiket' + (i % 5) : '';
    new Notification('y\u0131\u011f\u0131n ' + i, {body: tag || 'etiketsiz', tag: tag});
  }
  report({type: 'flood'});
})();
)js";

class Notifications : public BridgeSession {
  protected:
    void serve(const std::string& service_script) {
        const std::string defines = "var OTHER = '" + service->origin("evil.localhost") +
                                    "';\nvar SUBDOMAIN = '" +
                                    service->origin("a.b.dorvan.localhost") + "';\n";
        service->set_page(
            "/__test/any",
            scripted_page(std::string(kHarness) + kNotifying + kAnyHostPage, kPermissionAtStart));
        service->set_page(
            "/", scripted_page(std::string(kHarness) + kNotifying + defines + service_script,
                               kPermissionAtStart));
        set_step(0);
    }

    bool window_in_front() const {
        return main_window(
                   [](const WindowInfo& w) { return w.viewable && !w.minimized && w.active; })
            .has_value();
    }

    void hide_window() {
        ASSERT_TRUE(close_window(*desktop, window_id));
        ASSERT_TRUE(main_window([](const WindowInfo& w) { return !w.viewable; }));
    }

    // A field of each call or signal that has it, in order.
    static std::vector<std::string> field(const std::vector<nlohmann::json>& lines,
                                          const char* name) {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.contains(name)) out.push_back(line[name].get<std::string>());
        }
        return out;
    }
};

TEST_F(Notifications, GrantedToTheServiceShownReplacedClickedAndWithdrawnRefusedElsewhere) {
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    serve(kServicePage);
    ASSERT_NO_FATAL_FAILURE(start_app());

    auto start = wait_for_report({{"type", "start"}});
    ASSERT_TRUE(start) << app->stderr_text();
    EXPECT_EQ((*start)["permission"], "granted");
    {
        SCOPED_TRACE("a frame of another host is refused, and shows nothing");
        auto other = wait_for_report({{"type", "page"}, {"host", "evil.localhost"}});
        ASSERT_TRUE(other) << app->stderr_text();
        EXPECT_EQ((*other)["requested"], "denied") << other->dump();
        EXPECT_EQ((*other)["result"], "error") << other->dump();
    }

    set_step(1);
    auto first = wait_for_report({{"type", "first"}});
    ASSERT_TRUE(first) << app->stderr_text();
    EXPECT_EQ((*first)["result"], "show");
    {
        SCOPED_TRACE("one Notify with the application's name and icon, the body as text");
        ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout));
        const auto note = server->shown().front();
        SCOPED_TRACE(note.dump());
        EXPECT_EQ(note["app_name"], "Dorvan Desktop");
        EXPECT_EQ(note["app_icon"], "com.dorvan.desktop");
        EXPECT_EQ(note["summary"], "Toplant\xC4\xB1");
        EXPECT_EQ(note["body"], "Saat 15:00 &lt;b&gt;&amp; haz\xC4\xB1rl\xC4\xB1k&lt;/b&gt;");
        EXPECT_EQ(note["actions"], nlohmann::json::array({"default", ""}));
        EXPECT_EQ(note["hints"]["desktop-entry"], "'com.dorvan.desktop'");
        EXPECT_EQ(note["replaces_id"], 0);
    }

    set_step(2);
    auto second = wait_for_report({{"type", "second"}});
    ASSERT_TRUE(second) << app->stderr_text();
    EXPECT_EQ((*second)["result"], "show");
    {
        SCOPED_TRACE("the same tag replaces it, in place");
        EXPECT_TRUE(wait_for_report({{"type", "close"}, {"which", "first"}}));
        ASSERT_TRUE(wait_until(
            [&] {
                return field(server->shown(), "summary") ==
                       std::vector<std::string>{"Toplant\xC4\xB1 ertelendi"};
            },
            kStepTimeout))
            << ::testing::PrintToString(server->calls());
        EXPECT_EQ(server->shown().front()["replaces_id"], server->shown().front()["id"]);
    }

    {
        SCOPED_TRACE("a click shows the hidden window and runs the page's handler");
        ASSERT_NO_FATAL_FAILURE(hide_window());
        const auto id = server->shown().front()["id"].get<std::uint32_t>();
        ASSERT_TRUE(server->click(std::to_string(id)));
        EXPECT_TRUE(wait_for_report({{"type", "click"}, {"which", "second"}}))
            << app->stderr_text();
        EXPECT_TRUE(window_in_front());
        // The service closed it after the click, as daemons do: the page hears that.
        EXPECT_TRUE(wait_for_report({{"type", "close"}, {"which", "second"}}));
    }

    set_step(3);
    auto third = wait_for_report({{"type", "third"}});
    ASSERT_TRUE(third) << app->stderr_text();
    EXPECT_EQ((*third)["result"], "show");
    EXPECT_TRUE(wait_until(
        [&] { return field(server->calls(), "call").back() == "CloseNotification"; }, kStepTimeout))
        << "close() withdraws it: " << ::testing::PrintToString(server->calls());
    EXPECT_EQ(server->shown(), std::vector<nlohmann::json>{});

    set_step(4);
    {
        SCOPED_TRACE("a page of another host in the window is refused, and shows nothing");
        auto other = wait_for_report({{"type", "page"}, {"top", true}, {"host", "evil.localhost"}});
        ASSERT_TRUE(other) << app->stderr_text();
        EXPECT_EQ((*other)["requested"], "denied") << other->dump();
        EXPECT_EQ((*other)["result"], "error") << other->dump();
    }
    {
        // WebKit gives a web process its permissions when it starts: a subdomain first seen
        // while the process runs is granted in every web process that starts after.
        SCOPED_TRACE("a subdomain, once the web process has started again");
        ASSERT_TRUE(wait_for_report({{"type", "page"}, {"host", "a.b.dorvan.localhost"}}));
        const auto found = web_processes(app->pid());
        const pid_t process = found.empty() ? 0 : found.front();
        ASSERT_NE(process, 0);
        ASSERT_EQ(::kill(process, SIGKILL), 0);
        auto again = wait_for_report(
            {{"type", "page"}, {"host", "a.b.dorvan.localhost"}, {"before", "granted"}},
            kStartTimeout);
        ASSERT_TRUE(again) << app->stderr_text();
        EXPECT_EQ((*again)["result"], "show") << again->dump();
    }
    EXPECT_EQ(field(server->calls(), "summary"),
              (std::vector<std::string>{"Toplant\xC4\xB1", "Toplant\xC4\xB1 ertelendi",
                                        "Ge\xC3\xA7ici", "sayfa a.b.dorvan.localhost"}));
}

TEST_F(Notifications, GtkServiceShowsTheApplicationAndActivatesItsAction) {
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Gtk);
    ASSERT_TRUE(server);
    serve(kClickPage);
    ASSERT_NO_FATAL_FAILURE(start_app());

    set_step(1);
    auto shown = wait_for_report({{"type", "shown"}});
    ASSERT_TRUE(shown) << app->stderr_text();
    EXPECT_EQ((*shown)["result"], "show");
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout));
    const auto note = server->shown().front();
    {
        SCOPED_TRACE(note.dump());
        EXPECT_EQ(note["app"], "com.dorvan.desktop");
        EXPECT_EQ(note["id"], "tag:sohbet");
        EXPECT_EQ(note["fields"]["title"], "'Yeni mesaj'");
        EXPECT_EQ(note["fields"]["body"],
                  "'Ay\xC5\x9F"
                  "e: merhaba'");
        EXPECT_NE(note["fields"]["icon"].get<std::string>().find("'com.dorvan.desktop'"),
                  std::string::npos);
        EXPECT_EQ(note["fields"]["default-action"], "'app.notification-clicked'");
    }

    ASSERT_NO_FATAL_FAILURE(hide_window());
    ASSERT_TRUE(server->click("tag:sohbet"));
    EXPECT_TRUE(wait_for_report({{"type", "click"}, {"which", "n"}})) << app->stderr_text();
    EXPECT_TRUE(window_in_front());

    set_step(2);
    ASSERT_TRUE(wait_for_report({{"type", "closed"}}));
    EXPECT_TRUE(wait_until([&] { return server->shown().empty(); }, kStepTimeout))
        << "close() withdraws it: " << ::testing::PrintToString(server->calls());
    EXPECT_EQ(field(server->calls(), "call"),
              (std::vector<std::string>{"AddNotification", "RemoveNotification"}));
}

TEST_F(Notifications, AGtkServiceThatRefusesTheApplicationLeavesItToTheFreedesktopOne) {
    auto refusing = RecordingNotificationServer::start(*desktop, NotificationService::GtkRefusing);
    ASSERT_TRUE(refusing);
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    serve(kClickPage);
    ASSERT_NO_FATAL_FAILURE(start_app());

    set_step(1);
    ASSERT_TRUE(wait_for_report({{"type", "shown"}})) << app->stderr_text();
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout));
    EXPECT_EQ(server->shown().front()["summary"], "Yeni mesaj");
    EXPECT_EQ(field(refusing->calls(), "call"), std::vector<std::string>{"AddNotification"});

    ASSERT_NO_FATAL_FAILURE(hide_window());
    ASSERT_TRUE(server->click(std::to_string(server->shown().front()["id"].get<std::uint32_t>())));
    EXPECT_TRUE(wait_for_report({{"type", "click"}, {"which", "n"}})) << app->stderr_text();
    EXPECT_TRUE(window_in_front());
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(Notifications, HugeTextsAreCutAndAFloodReachesTheDesktopTwentyInTenSeconds) {
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    serve(kFloodPage);
    ASSERT_NO_FATAL_FAILURE(start_app());

    set_step(1);
    ASSERT_TRUE(wait_for_report({{"type", "big"}}, kStartTimeout)) << app->stderr_text();
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout));
    {
        SCOPED_TRACE("256 characters of the title, 4,096 of the body, an ellipsis last");
        const auto note = server->shown().front();
        const auto summary = note["summary"].get<std::string>();
        const auto body = note["body"].get<std::string>();
        EXPECT_TRUE(summary == repeated("\xC3\xA7", 255) + "\xE2\x80\xA6")
            << summary.size() << " bytes: " << summary.substr(0, 40);
        EXPECT_TRUE(body == repeated("\xF0\x9F\x98\x80", 4095) + "\xE2\x80\xA6")
            << body.size() << " bytes: " << body.substr(0, 40);
    }

    const std::string flood = "y\xC4\xB1\xC4\x9F\xC4\xB1n ";
    auto flood_notifies = [&] {
        std::vector<nlohmann::json> out;
        for (const auto& call : server->calls()) {
            if (call.value("call", "") == "Notify" &&
                call["summary"].get<std::string>().rfind(flood, 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    };
    {
        SCOPED_TRACE("what reaches the desktop within 10 s of the flood's start");
        const auto start = std::chrono::steady_clock::now();
        set_step(2);
        std::size_t most = 0;
        while (std::chrono::steady_clock::now() - start < 9500ms) {
            most = std::max(most, flood_notifies().size());
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_GE(most, 1u) << "some go at once";
        EXPECT_LE(most, 20u);
    }

    // The latest of each tag, and each untagged one, come when the limit allows.
    std::map<std::string, std::string> latest;  // tag -> summary
    std::set<std::string> untagged;
    for (int i = 0; i < 500; ++i) {
        const std::string summary = flood + std::to_string(i);
        if (i >= 475) {
            untagged.insert(summary);
        } else {
            latest["etiket" + std::to_string(i % 5)] = summary;
        }
    }
    auto last_of_each = [&] {
        std::map<std::string, std::string> last;
        for (const auto& call : flood_notifies()) {
            last[call["body"].get<std::string>()] = call["summary"].get<std::string>();
        }
        return last;
    };
    auto delivered = [&] {
        std::set<std::string> summaries;
        for (const auto& call : flood_notifies()) summaries.insert(call["summary"]);
        return std::includes(summaries.begin(), summaries.end(), untagged.begin(),
                             untagged.end()) &&
               std::all_of(latest.begin(), latest.end(),
                           [&](const auto& l) { return summaries.count(l.second) != 0; });
    };
    ASSERT_TRUE(wait_until(delivered, kStartTimeout))
        << ::testing::PrintToString(last_of_each()) << app->stderr_text();
    auto last = last_of_each();
    last.erase("etiketsiz");
    EXPECT_EQ(last, latest);
    // Those of the first window, and one for each of the 30 keys that waited.
    EXPECT_LE(flood_notifies().size(), 50u);

    {
        SCOPED_TRACE("the log tells the burst once as it begins, once with its counts at its end");
        ASSERT_TRUE(wait_until(
            [&] {
                return app->stderr_text().find("notifications have slowed down") !=
                       std::string::npos;
            },
            kStartTimeout))
            << app->stderr_text();
        const std::string log = app->stderr_text();
        EXPECT_EQ(occurrences(log, "notifications come too fast"), 1u) << log;
        EXPECT_EQ(occurrences(log, "notifications have slowed down"), 1u) << log;
        EXPECT_NE(log.find(" 30 were shown later, "), std::string::npos) << log;
        EXPECT_NE(log.find(" 0 were dropped"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace dorvan::test
