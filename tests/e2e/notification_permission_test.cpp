// A service page that asks for permission to notify, as web applications do from a button such
// as "turn on notifications", is granted and keeps showing them; a frame of another site that
// asks on the user's press in it is refused, and the service keeps its permission. The presses
// are real keys typed into the window.
#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/rig/notification_server.hpp"

namespace dorvan::test {
namespace {

constexpr const char* kShown = R"js(
function shown(n) {
  return new Promise(function (resolve) {
    n.addEventListener('show', function () { resolve('show'); });
    n.addEventListener('error', function () { resolve('error'); });
    setTimeout(function () { resolve('timeout'); }, 15000);
  });
}
function asking(label, type) {
  var b = document.createElement('button');
  b.textContent = label;
  b.style.cssText = 'display:block;width:100%;height:40vh';
  b.onclick = async function () {
    var requested = await Notification.requestPermission();
    report({type: type, requested: requested, permission: Notification.permission});
  };
  document.body.appendChild(b);
}
)js";

class NotificationPermission : public BridgeSession {};

TEST_F(NotificationPermission, TheServiceIsGrantedWhatItAsksForAFrameOfAnotherSiteIsNot) {
    auto server = RecordingNotificationServer::start(*desktop, NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    const std::string foreign = service->origin("evil.localhost");
    service->set_page("/__test/ask", page(std::string(kShown) + R"js(
(async function () {
  asking('Bildirimleri a\u00e7', 'asked');
  var frame = document.createElement('iframe');
  frame.style.cssText = 'display:block;width:100%;height:40vh;border:0';
  frame.src = ')js" + foreign + R"js(/__test/frame';
  document.body.appendChild(frame);
  for (var k = 1; k <= 2; ++k) {
    await step(k);
    var n = new Notification('Bildirim ' + k, {body: 'g\u00f6rev'});
    report({type: 'notified', k: k, permission: Notification.permission, result: await shown(n)});
  }
})();
)js"));
    service->set_page("/__test/frame", page(std::string(kShown) + R"js(
asking('Bildirimleri a\u00e7', 'frame-asked');
report({type: 'frame-ready'});
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(origin() + "/__test/ask"));
    ASSERT_TRUE(
        wait_for_report({{"type", "frame-ready"}, {"_host", "evil.localhost"}}, kStartTimeout))
        << app->stderr_text();

    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    auto asked = wait_for_report({{"type", "asked"}});
    ASSERT_TRUE(asked) << app->stdout_text();
    EXPECT_EQ((*asked)["requested"], "granted") << asked->dump();
    EXPECT_EQ((*asked)["permission"], "granted") << asked->dump();
    set_step(1);
    auto first = wait_for_report({{"type", "notified"}, {"k", 1}});
    ASSERT_TRUE(first) << app->stdout_text();
    EXPECT_EQ((*first)["result"], "show") << first->dump();

    // The next Tab leaves the service's button for the frame's.
    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    auto frame = wait_for_report({{"type", "frame-asked"}, {"_host", "evil.localhost"}});
    ASSERT_TRUE(frame) << app->stdout_text();
    EXPECT_EQ((*frame)["requested"], "denied") << frame->dump();
    set_step(2);
    auto second = wait_for_report({{"type", "notified"}, {"k", 2}});
    ASSERT_TRUE(second) << app->stdout_text();
    EXPECT_EQ((*second)["permission"], "granted") << second->dump();
    EXPECT_EQ((*second)["result"], "show") << second->dump();
    EXPECT_TRUE(wait_until([&] { return server->shown().size() >= 1; }, kStepTimeout));
    std::vector<std::string> summaries;
    for (const auto& call : server->calls()) {
        if (call.contains("summary")) summaries.push_back(call["summary"].get<std::string>());
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{"Bildirim 1", "Bildirim 2"}));
}

}  // namespace
}  // namespace dorvan::test
