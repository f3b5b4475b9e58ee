// Web notifications of the service's pages as a user sees them with the real program: shown by
// the desktop's notification service with the application's name and icon, and clicked: the
// window comes forward and the page's handler runs; one that comes while the window is not the
// focused one marks it as wanting attention until the user comes to it. Seen from recording
// notification services on the desktop's bus, with both interfaces a desktop may offer, and from
// the window's hints on the display. The detailed cases (who may show them, tags, close(), the
// pace, the cut) are backend tests.
#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/pages/notifying.hpp"
#include "support/rig/notification_server.hpp"

namespace dorvan::test {
namespace {

// Before any other script of the page: what the page is told first.
constexpr const char* kPermissionAtStart =
    "<script>window.permissionAtStart = window.Notification ? Notification.permission : "
    "'none';</script>";

// The service's start page: one notification, shown once the test has its window at hand.
constexpr const char* kServicePage = R"js(
(async function () {
  report({type: 'start', permission: window.permissionAtStart});
  await step(1);
  var first = watched(new Notification('Toplant\u0131',
      {body: 'Saat 15:00 <b>& haz\u0131rl\u0131k</b>', tag: 'toplanti'}), 'first');
  report({type: 'first', result: await shown(first)});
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

// A notification at each step the test serves, reported with the step's number.
constexpr const char* kStepPage = R"js(
(async function () {
  for (var k = 1; await step(k); k++) {
    var n = new Notification('Bildirim ' + k, {body: 'g\u00f6rev'});
    report({type: 'notified', step: k, result: await shown(n)});
  }
})();
)js";

class Notifications : public BridgeSession {
  protected:
    void serve(const std::string& service_script) {
        // Appended one by one: gcc 12 takes the inlined sum of three for an overflow.
        std::string script = kHarness;
        script += kNotifying;
        script += service_script;
        service->set_page("/", scripted_page(script, kPermissionAtStart));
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

    // Has the page show notification k and waits until the desktop's service has it.
    void notify(int k, const RecordingNotificationServer& server) {
        set_step(k);
        auto notified = wait_for_report({{"type", "notified"}, {"step", k}});
        ASSERT_TRUE(notified) << app->stderr_text();
        ASSERT_EQ((*notified)["result"], "show");
        ASSERT_TRUE(wait_until(
            [&] { return field(server.calls(), "summary").size() == static_cast<std::size_t>(k); },
            kStepTimeout))
            << ::testing::PrintToString(server.calls());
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

TEST_F(Notifications, ShownAsTheApplicationsAndAClickBringsTheWindowForward) {
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    serve(kServicePage);
    ASSERT_NO_FATAL_FAILURE(start_app());

    auto start = wait_for_report({{"type", "start"}});
    ASSERT_TRUE(start) << app->stderr_text();
    EXPECT_EQ((*start)["permission"], "granted");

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
    {
        SCOPED_TRACE("a click shows the hidden window and runs the page's handler");
        ASSERT_NO_FATAL_FAILURE(hide_window());
        const auto id = server->shown().front()["id"].get<std::uint32_t>();
        ASSERT_TRUE(server->click(std::to_string(id)));
        EXPECT_TRUE(wait_for_report({{"type", "click"}, {"which", "first"}})) << app->stderr_text();
        EXPECT_TRUE(window_in_front());
        // The service closed it after the click, as daemons do: the page hears that.
        EXPECT_TRUE(wait_for_report({{"type", "close"}, {"which", "first"}}));
    }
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

// While another program's window is in front, a notification marks the window as wanting
// attention (the program's WM_HINTS urgency, which the window manager turns into
// _NET_WM_STATE_DEMANDS_ATTENTION for task bars) until the user comes to it; minimized, too. One
// that comes while the user works in the window marks nothing.
TEST_F(Notifications, OneWhileTheWindowIsNotFocusedMarksItUntilTheUserComes) {
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    serve(kStepPage);
    ASSERT_NO_FATAL_FAILURE(start_app());
    const auto marked = [](const WindowInfo& w) { return w.urgent && w.demands_attention; };
    const auto unmarked = [](const WindowInfo& w) { return !w.urgent && !w.demands_attention; };

    ASSERT_TRUE(activate_window(*desktop, window_id));
    ASSERT_NO_FATAL_FAILURE(notify(1, *server));

    const std::string other_title = "Another program";
    auto other_program = desktop->launch({build_paths::probe_window(), other_title});
    ASSERT_TRUE(other_program);
    auto other = wait_for_window(*desktop, other_title, kStepTimeout,
                                 [](const WindowInfo& w) { return w.viewable; });
    ASSERT_TRUE(other) << other_program->stderr_text();
    ASSERT_TRUE(activate_window(*desktop, other->id));
    {
        SCOPED_TRACE("the one that came while the user worked in the window marked nothing");
        auto window = window_info(*desktop, window_id);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->viewable);
        EXPECT_FALSE(window->active);
        EXPECT_TRUE(unmarked(*window));
    }

    ASSERT_NO_FATAL_FAILURE(notify(2, *server));
    EXPECT_TRUE(main_window(marked)) << "shown behind another program's window";
    ASSERT_TRUE(activate_window(*desktop, window_id));
    EXPECT_TRUE(main_window(unmarked)) << "the user came to it";

    ASSERT_TRUE(minimize_window(*desktop, window_id));
    ASSERT_TRUE(main_window([](const WindowInfo& w) { return w.minimized; }));
    ASSERT_NO_FATAL_FAILURE(notify(3, *server));
    EXPECT_TRUE(main_window([&](const WindowInfo& w) { return w.minimized && marked(w); }))
        << "minimized";
    ASSERT_TRUE(activate_window(*desktop, window_id));
    EXPECT_TRUE(main_window(unmarked)) << "the user came to it again";
}

}  // namespace
}  // namespace dorvan::test
