// The guard on the top document of a real web view of this process: TopDocumentGuard with the
// product's navigation policy, the view's identity and the frames' input reports, as the shell's
// window wires them. The user's presses are real key events through the display.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/access_rules.hpp"
#include "display_environment.hpp"
#include "outside_links/top_navigation.hpp"
#include "support/pages/fill.hpp"
#include "support/rig/read_only_folder.hpp"
#include "web_view_test.hpp"
#include "webshell/gtk/view/frame_input.hpp"
#include "webshell/gtk/view/top_document_guard.hpp"
#include "webshell/gtk/view/view_identity.hpp"

namespace dorvan::test {
namespace {

Page scripted(const std::string& script) {
    Page page;
    page.body = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>" +
                std::string(kFill) + script + "</script></body></html>";
    return page;
}

class TopDocumentGuardTest : public WebViewTest {
  protected:
    void SetUp() override {
        WebViewTest::SetUp();
        auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
        ASSERT_TRUE(rules) << rules.error();
        policy_ = navigation_policy(rules.value());
        webshell::gtk::set_view_identity(view(), "main");
        webshell::gtk::watch_frame_input(view());
        signals_.connect(view(), "load-changed", on_load_changed, nullptr);
        guard_ = std::make_unique<webshell::gtk::TopDocumentGuard>(
            view(), "main", &policy_, std::string(kOwnScheme) + "://localhost/",
            [this](const std::string& address) -> webshell::MaybeError {
                opened.push_back(address);
                return std::nullopt;
            });
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_COMMITTED) {
            webshell::gtk::note_committed_document(view, webkit_web_view_get_uri(view));
        }
    }

    // A service page filled with a frame of another site, which runs `frame_script`; returns
    // once the frame has run it.
    void show_framed(const std::string& frame_script) {
        TestService& server = service();
        server.set_page("/framed", scripted(R"js(
var frame = fill(document.createElement('iframe'));
frame.style.border = '0';
window.frameReports = [];
addEventListener('message', function (e) { frameReports.push(e.data); });
frame.src = ')js" + server.origin("evil.localhost") +
                                            "/frame';"));
        server.set_page("/frame", scripted(frame_script + "\nparent.postMessage('ready', '*');"));
        server.set_page("/frame-next", scripted("parent.postMessage('next', '*');"));
        server.set_page("/elsewhere", scripted(""));
        load_uri(server.origin() + "/framed");
        ASSERT_TRUE(wait_until_load_finished());
        ASSERT_TRUE(wait_until([&] { return frame_reports().find("ready") != std::string::npos; },
                               kLoadTimeout));
    }

    std::string frame_reports() { return run_javascript_and_wait("return frameReports;"); }

    int requests_for(const std::string& path) {
        int n = 0;
        for (const auto& r : service().requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    std::vector<std::string> opened;

  private:
    webshell::NavigationPolicy policy_;
    webshell::gtk::SignalConnections signals_;
    std::unique_ptr<webshell::gtk::TopDocumentGuard> guard_;
};

struct FrameRow {
    const char* name;
    // Makes the control the user presses and fills the frame with it.
    const char* control;
    // The address handed to the system's handler (after the frame's origin), or nothing; the
    // path the frame itself loaded, or nothing.
    const char* opened;
    const char* frame_loaded;
};

void PrintTo(const FrameRow& row, std::ostream* out) {
    *out << row.name;
}

const FrameRow kFrameRows[] = {
    {"TopLocationToAnotherSite",
     "fill(button(function () { top.location = location.origin + '/elsewhere?gizli=1'; }));",
     "/elsewhere?gizli=1", nullptr},
    {"TopLocationToAnAddressNoHandlerTakes",
     "fill(button(function () {\n"
     "  top.location = URL.createObjectURL(\n"
     "      new Blob(['<title>Dorvan</title>Oturum a\\u00e7\\u0131n'], {type: 'text/html'}));\n"
     "}));",
     nullptr, nullptr},
    {"FormSubmittedToTheTop",
     "var form = document.createElement('form');\n"
     "form.method = 'post';\n"
     "form.action = location.origin + '/elsewhere';\n"
     "form.target = '_top';\n"
     "var secret = document.createElement('input');\n"
     "secret.type = 'hidden';\n"
     "secret.name = 'gizli';\n"
     "secret.value = '1';\n"
     "form.appendChild(secret);\n"
     "form.appendChild(button());\n"
     "fill(form);",
     "/elsewhere", nullptr},
    {"TheFramesOwnLink",
     "var link = document.createElement('a');\n"
     "link.href = '/frame-next';\n"
     "link.textContent = 'Devam';\n"
     "fill(link);",
     nullptr, "/frame-next"},
};

class FrameNavigation : public TopDocumentGuardTest,
                        public ::testing::WithParamInterface<FrameRow> {};

// A frame of another site inside a service page cannot move the window to another site,
// whatever the user presses in it: the address goes to the system's handler or nowhere, and the
// service page stays. The frame's own navigations load in place.
TEST_P(FrameNavigation, NeverMovesTheWindowToAnotherSite) {
    const FrameRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(show_framed(row.control));
    ASSERT_TRUE(press_keys("Tab Return"));
    if (row.opened != nullptr) {
        EXPECT_TRUE(wait_until([&] { return !opened.empty(); }, 20s)) << log_text();
    } else if (row.frame_loaded != nullptr) {
        EXPECT_TRUE(
            wait_until([&] { return frame_reports().find("next") != std::string::npos; }, 20s))
            << log_text();
    } else {
        EXPECT_TRUE(wait_until([&] { return logged("was refused"); }, 20s)) << log_text();
    }
    // Whatever a late navigation would do, it has had time to.
    run_for(500ms);
    EXPECT_EQ(run_javascript_and_wait("return location.href;"),
              "\"" + service().origin() + "/framed\"");
    EXPECT_EQ(requests_for("/elsewhere"), 0) << "nothing was asked of the other site";
    const std::vector<std::string> handed =
        row.opened != nullptr
            ? std::vector<std::string>{service().origin("evil.localhost") + row.opened}
            : std::vector<std::string>{};
    EXPECT_EQ(opened, handed);
    EXPECT_EQ(requests_for("/frame-next"), row.frame_loaded != nullptr ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameNavigation, ::testing::ValuesIn(kFrameRows),
                         [](const ::testing::TestParamInfo<FrameRow>& info) {
                             return std::string(info.param.name);
                         });

// A frame of another site that the user pressed once, on a button that does nothing, tries to
// take the window over and over with no user action: WebKit lets it once the user touched it,
// and does not say it is the frame's. The window stays, with a warning.
TEST_F(TopDocumentGuardTest, AFrameTheUserPressedOnceCannotTakeTheWindowLater) {
    ASSERT_NO_FATAL_FAILURE(show_framed(R"js(
fill(button(function () { parent.postMessage('pressed', '*'); }));
setInterval(function () {
  try { top.location = location.origin + '/elsewhere'; } catch (e) {}
}, 500);
)js"));
    ASSERT_TRUE(press_keys("Tab Return"));
    ASSERT_TRUE(
        wait_until([&] { return frame_reports().find("pressed") != std::string::npos; }, 20s));
    // Past the time a press is taken for the user's own navigation.
    EXPECT_TRUE(wait_until(
        [&] {
            return logged("was kept from " + service().origin("evil.localhost") + "/elsewhere");
        },
        20s))
        << log_text();
    run_for(4s);
    EXPECT_EQ(run_javascript_and_wait("return location.href;"),
              "\"" + service().origin() + "/framed\"");
    EXPECT_EQ(requests_for("/elsewhere"), 0);
    EXPECT_EQ(opened, std::vector<std::string>{});
}

// Where the rules cannot be kept in the runtime folder, a refused address is refused in every
// frame instead, and no file anywhere holds it (the engine would leave its compiled rules in
// the temporary folder).
TEST_F(TopDocumentGuardTest, ARefusedAddressIsKeptNowhereWithoutAWritableRuleFolder) {
    const std::filesystem::path rules =
        std::filesystem::path(g_get_user_runtime_dir()) /
        (std::string(g_get_prgname() != nullptr ? g_get_prgname() : "webshell") +
         "-navigation-rules");
    std::filesystem::create_directories(rules);
    ReadOnlyFolder read_only(rules);
    if (!read_only.error().empty()) {
        GTEST_SKIP() << "cannot make the rule folder read-only (" << read_only.error() << ")";
    }
    ASSERT_NO_FATAL_FAILURE(show_framed(
        "fill(button(function () { top.location = location.origin + '/elsewhere?gizli=kod42'; "
        "}));"));
    ASSERT_TRUE(press_keys("Tab Return"));
    ASSERT_TRUE(
        wait_until([&] { return logged("cannot keep navigations out of the top document"); }, 20s))
        << log_text();
    run_for(500ms);
    EXPECT_EQ(opened, std::vector<std::string>{});
    EXPECT_EQ(requests_for("/elsewhere"), 0);
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(backend_desktop().root())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("kod42"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace dorvan::test
