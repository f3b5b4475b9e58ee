// Navigations of the main window through the real program: a sign-in that passes through another
// host, and a page's own moves, load in place. What frames of another site may do to the window
// is the backend's top document guard tests.
//
// The user's action is real: Tab and Return typed into the window through the X test
// extension. The frame fills the window and holds the page's only control, so the first Tab
// reaches it.

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/pages/fill.hpp"

namespace dorvan::test {
namespace {

class Navigation : public BridgeSession {
  protected:
    // Requests for this path, on any host.
    int requests_for(const std::string& path) const {
        int n = 0;
        for (const auto& r : service->requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    bool logged(const std::string& text) const {
        return app->stdout_text().find(text) != std::string::npos;
    }
};

// A sign-in as services do it: the user asks for it, the service's /login answers with a
// redirect to a provider on another host, the user sends the provider's form to the provider,
// and the provider sends the window back without a user action. Every step loads in the window,
// and the page channel works on the page it ends on.
TEST_F(Navigation, ASignInThroughAnotherHostComesBack) {
    const std::string provider = service->origin("localhost");
    service->set_page("/__test/home", page(std::string(kFill) + R"js(
var link = document.createElement('a');
link.href = '/login';
link.textContent = 'Oturum a\u00e7';
fill(link);
report({type: 'home'});
)js"));
    Page login;
    login.status = 302;
    login.headers = {{"Location", provider + "/__test/provider?donus=1"}};
    service->set_page("/login", login);
    service->set_page("/__test/provider", page(std::string(kFill) + R"js(
var form = document.createElement('form');
form.method = 'post';
form.action = '/__test/provider-check';
form.appendChild(button());
fill(form);
report({type: 'provider'});
)js"));
    service->set_page("/__test/provider-check",
                      page("location.replace('" + origin() + "/__test/signed-in');"));
    service->set_page("/__test/signed-in", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'signed-in', channel: false});
  var echoed = null;
  await shell.event.listen('dorvan-test-echoed', function (e) { echoed = e.payload; });
  await shell.event.emit('dorvan-test-echo', {marker: 'oturum'});
  await until(function () { return echoed !== null; }, 10000);
  report({type: 'signed-in', href: location.href,
          channel: echoed !== null && echoed.marker === 'oturum'});
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(origin() + "/__test/home"));
    ASSERT_TRUE(wait_for_report({{"type", "home"}}, kStartTimeout)) << app->stderr_text();

    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    ASSERT_TRUE(wait_for_report({{"type", "provider"}, {"_host", "localhost"}}))
        << app->stdout_text();
    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));

    auto done = wait_for_report({{"type", "signed-in"}});
    ASSERT_TRUE(done) << app->stdout_text();
    EXPECT_EQ((*done)["_host"], "dorvan.localhost");
    EXPECT_EQ((*done)["href"], origin() + "/__test/signed-in");
    EXPECT_EQ((*done)["channel"], true);
    EXPECT_EQ(count_requests("/login"), 1);
    EXPECT_EQ(requests_for("/__test/provider-check"), 1);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
    EXPECT_FALSE(logged("a navigation of window")) << app->stdout_text();
}

// A service page that moves itself to another host without a user action loads it in place:
// after its call to the shell is answered, and in its listener for an event from the shell.
// The shell runs its own scripts in the page as though the user had acted; none of that may
// pass on to the page's own moves.
TEST_F(Navigation, APagesOwnMovesAfterTheShellsAnswersLoadInPlace) {
    const std::string foreign = service->origin("evil.localhost");
    service->set_page("/__test/after-answer", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await shell.event.emit('dorvan-test-echo', {marker: 'cevap'});
  location.href = ')js" + foreign + R"js(/__test/elsewhere?via=answer';
})();
)js"));
    service->set_page("/__test/on-event", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await shell.event.listen('dorvan-test-echoed', function () {
    location.href = ')js" + foreign + R"js(/__test/elsewhere?via=event';
  });
  await shell.event.emit('dorvan-test-echo', {marker: 'olay'});
})();
)js"));
    service->set_page("/__test/elsewhere", page(R"js(
var via = new URLSearchParams(location.search).get('via');
report({type: 'elsewhere', via: via});
if (via === 'answer') location.href = ')js" + origin() +
                                                R"js(/__test/on-event';
)js"));
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(origin() + "/__test/after-answer"));

    for (const char* via : {"answer", "event"}) {
        auto moved = wait_for_report({{"type", "elsewhere"}, {"via", via}}, kStartTimeout);
        ASSERT_TRUE(moved) << via << "\n" << app->stdout_text();
        EXPECT_EQ((*moved)["_host"], "evil.localhost");
    }
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
    EXPECT_FALSE(logged("a navigation of window")) << app->stdout_text();
}

}  // namespace
}  // namespace dorvan::test
