// Web notifications of the service's pages on the desktop: granted to the service from the start
// and refused to other hosts, shown by the desktop's notification service with the application's
// name and icon, replaced by tag, withdrawn on close(), and clicked: the window comes forward and
// the page's handler runs. Seen from recording notification services on the desktop's bus, with
// both interfaces a desktop may offer.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>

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

}  // namespace
}  // namespace dorvan::test
