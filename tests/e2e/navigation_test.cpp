// A frame of another site inside a service page cannot move the main window to another site,
// whatever the user presses in it: the address goes to the system's handler or nowhere, and the
// service page stays. The frame's own navigations, server redirects and a sign-in that passes
// through another host load in place.
//
// The user's action is real: Tab and Return typed into the window through the X test
// extension. The frame fills the window and holds the page's only control, so the first Tab
// reaches it.
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bridge_session.hpp"
#include "support/rig/read_only_folder.hpp"

namespace dorvan::test {
namespace {

// Fills the frame (or the page) with one control, appended to the body.
constexpr const char* kFill = R"js(
function fill(control) {
  control.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;margin:0';
  document.body.appendChild(control);
  return control;
}
function button(onclick) {
  var b = document.createElement('button');
  b.textContent = 'Devam';
  if (onclick) b.onclick = onclick;
  return b;
}
)js";

struct FrameRow {
    const char* name;
    // Frame script: makes the control the user presses and fills the frame with it.
    const char* control;
    // Where the navigation went: the address handed to xdg-open (after the frame's origin), or
    // nothing; the path the frame itself loaded, or nothing.
    const char* opened;
    const char* frame_loaded;
};

void PrintTo(const FrameRow& row, std::ostream* out) {
    *out << row.name;
}

const FrameRow kFrameRows[] = {
    {"TopLocationToAnotherSite",
     "fill(button(function () { top.location = location.origin + '/__test/elsewhere?gizli=1'; }));",
     "/__test/elsewhere?gizli=1", nullptr},
    {"TopLocationToAnAddressNoHandlerTakes",
     "fill(button(function () {\n"
     "  top.location = URL.createObjectURL(\n"
     "      new Blob(['<title>Dorvan</title>Oturum a\\u00e7\\u0131n'], {type: 'text/html'}));\n"
     "}));",
     nullptr, nullptr},
    {"FormSubmittedToTheTop",
     "var form = document.createElement('form');\n"
     "form.method = 'post';\n"
     "form.action = location.origin + '/__test/elsewhere';\n"
     "form.target = '_top';\n"
     "var secret = document.createElement('input');\n"
     "secret.type = 'hidden';\n"
     "secret.name = 'gizli';\n"
     "secret.value = '1';\n"
     "form.appendChild(secret);\n"
     "form.appendChild(button());\n"
     "fill(form);",
     "/__test/elsewhere", nullptr},
    {"TheFramesOwnLink",
     "var link = document.createElement('a');\n"
     "link.href = '/__test/frame-next';\n"
     "link.textContent = 'Devam';\n"
     "fill(link);",
     nullptr, "/__test/frame-next"},
};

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

class FrameNavigation : public Navigation, public ::testing::WithParamInterface<FrameRow> {};

TEST_P(FrameNavigation, NeverMovesTheWindowToAnotherSite) {
    const FrameRow& row = GetParam();
    const std::string foreign = service->origin("evil.localhost");
    service->set_page("/__test/framed", page(std::string(kFill) + R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  var frame = fill(document.createElement('iframe'));
  frame.style.border = '0';
  frame.src = ')js" + foreign + R"js(/__test/frame';
  await step(1);
  report({type: 'still-here', href: location.href});
})();
)js"));
    service->set_page("/__test/frame", page(std::string(kFill) + row.control + R"js(
report({type: 'frame-ready'});
)js"));
    service->set_page("/__test/frame-next", page("report({type: 'frame-next'});"));
    service->set_page("/__test/elsewhere", page("report({type: 'elsewhere'});"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(origin() + "/__test/framed"));
    ASSERT_TRUE(
        wait_for_report({{"type", "frame-ready"}, {"_host", "evil.localhost"}}, kStartTimeout))
        << app->stderr_text();

    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    if (row.opened != nullptr) {
        EXPECT_TRUE(wait_until([&] { return !opened_addresses().empty(); }, kStepTimeout))
            << app->stdout_text();
    } else if (row.frame_loaded != nullptr) {
        EXPECT_TRUE(wait_for_report({{"type", "frame-next"}, {"_host", "evil.localhost"}}))
            << app->stdout_text();
    } else {
        EXPECT_TRUE(wait_until([&] { return logged("was refused"); }, kStepTimeout))
            << app->stdout_text();
    }

    // The service page is still the window's document, and still running.
    set_step(1);
    auto here = wait_for_report({{"type", "still-here"}});
    ASSERT_TRUE(here) << app->stdout_text();
    EXPECT_EQ((*here)["href"], origin() + "/__test/framed");
    EXPECT_EQ((*here)["_host"], "dorvan.localhost");

    EXPECT_EQ(requests_for("/__test/elsewhere"), 0) << "nothing was asked of the other site";
    EXPECT_EQ(reports_matching({{"type", "elsewhere"}}).size(), 0u);
    const std::vector<std::string> opened = row.opened != nullptr
                                                ? std::vector<std::string>{foreign + row.opened}
                                                : std::vector<std::string>{};
    EXPECT_EQ(opened_addresses(), opened);
    EXPECT_EQ(requests_for("/__test/frame-next"), row.frame_loaded != nullptr ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameNavigation, ::testing::ValuesIn(kFrameRows),
                         [](const ::testing::TestParamInfo<FrameRow>& info) {
                             return std::string(info.param.name);
                         });

// A frame of another site that the user pressed once, on a button that does nothing, tries to
// take the window to its site over and over, with no user action: WebKit lets it once the user
// touched it, and does not say it is the frame's. The window stays on the service page, with a
// warning; the frame goes on in place.
TEST_F(Navigation, AFrameTheUserPressedOnceCannotTakeTheWindowLater) {
    const std::string foreign = service->origin("evil.localhost");
    service->set_page("/__test/framed", page(std::string(kFill) + R"js(
(async function () {
  var frame = fill(document.createElement('iframe'));
  frame.style.border = '0';
  frame.src = ')js" + foreign + R"js(/__test/frame';
  await step(1);
  report({type: 'still-here', href: location.href});
})();
)js"));
    service->set_page("/__test/frame", page(std::string(kFill) + R"js(
fill(button(function () { report({type: 'pressed'}); }));
setInterval(function () {
  try { top.location = location.origin + '/__test/elsewhere'; } catch (e) {}
}, 500);
report({type: 'frame-ready'});
)js"));
    service->set_page("/__test/elsewhere", page("report({type: 'elsewhere'});"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(origin() + "/__test/framed"));
    ASSERT_TRUE(
        wait_for_report({{"type", "frame-ready"}, {"_host", "evil.localhost"}}, kStartTimeout))
        << app->stderr_text();

    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    ASSERT_TRUE(wait_for_report({{"type", "pressed"}, {"_host", "evil.localhost"}}))
        << app->stdout_text() << app->stderr_text();
    // Past the time a press is taken for the user's own navigation.
    EXPECT_TRUE(wait_until(
        [&] {
            return app->stderr_text().find("was kept from " + foreign + "/__test/elsewhere") !=
                   std::string::npos;
        },
        kStepTimeout))
        << app->stderr_text();
    std::this_thread::sleep_for(std::chrono::seconds(5));

    set_step(1);
    auto here = wait_for_report({{"type", "still-here"}});
    ASSERT_TRUE(here) << app->stdout_text();
    EXPECT_EQ((*here)["href"], origin() + "/__test/framed");
    EXPECT_EQ(requests_for("/__test/elsewhere"), 0);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
}

// Where the runtime folder cannot be written, the rule that keeps a refused address out of the
// top document cannot be kept where it would go at logout: the address is refused in every frame
// instead, and no file anywhere holds it (the engine would leave its compiled rules in the
// temporary folder).
TEST_F(Navigation, ARefusedAddressIsKeptNowhereWithoutAWritableRuntimeFolder) {
    ReadOnlyFolder runtime(desktop->home() / ".runtime");
    if (!runtime.error().empty()) {
        GTEST_SKIP() << "cannot make the runtime folder read-only (" << runtime.error() << ")";
    }
    const std::filesystem::path temporary = desktop->root() / "scratch" / "tmp";
    std::filesystem::create_directories(temporary);
    const std::string foreign = service->origin("evil.localhost");
    service->set_page("/__test/framed", page(std::string(kFill) + R"js(
var frame = fill(document.createElement('iframe'));
frame.style.border = '0';
frame.src = ')js" + foreign + R"js(/__test/frame';
)js"));
    service->set_page("/__test/frame", page(std::string(kFill) + R"js(
fill(button(function () { top.location = location.origin + '/__test/elsewhere?gizli=kod42'; }));
report({type: 'frame-ready'});
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(
        start_at(origin() + "/__test/framed", {kSettingsInMemory, "TMPDIR=" + temporary.string()}));
    ASSERT_TRUE(
        wait_for_report({{"type", "frame-ready"}, {"_host", "evil.localhost"}}, kStartTimeout))
        << app->stderr_text();
    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    ASSERT_TRUE(wait_until(
        [&] {
            return app->stderr_text().find("cannot keep navigations out of the top document") !=
                   std::string::npos;
        },
        kStepTimeout))
        << app->stderr_text();
    // Refused in the frame as well, and only told in the log.
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
    EXPECT_EQ(requests_for("/__test/elsewhere"), 0);

    for (const auto& entry : std::filesystem::recursive_directory_iterator(desktop->root())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("kod42"), std::string::npos) << entry.path();
    }
}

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
