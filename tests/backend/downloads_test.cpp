// Downloads of a real web view of this process: GtkDownloads on the binary's web context with the
// product's own hooks (the access rules' decision, naming, reveal, the pages' replies) into a
// folder of the test's, the view wired as the shell's window wires it. The shell behind the hooks
// only records what they ask of it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/access_rules.hpp"
#include "config/page_contract.hpp"
#include "config/shell_config.hpp"
#include "display_environment.hpp"
#include "saving/pending_exports.hpp"
#include "saving/web_downloads.hpp"
#include "support/pages/fill.hpp"
#include "web_view_test.hpp"
#include "webshell/gtk/desktop/launcher_entry.hpp"
#include "webshell/gtk/desktop/launcher_save_progress.hpp"
#include "webshell/gtk/view/frame_input.hpp"
#include "webshell/gtk/view/gtk_downloads.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/shell.hpp"

namespace dorvan::test {
namespace {

namespace fs = std::filesystem;

// What the download hooks ask of the shell: reveals and events to the pages, in order.
class RecordingShell : public webshell::Shell {
  public:
    std::shared_ptr<webshell::Window> window(std::string_view) override { return nullptr; }
    void request_exit(int) override { record("exit"); }
    const webshell::Image& default_window_icon() const override { return icon_; }
    webshell::EventBus& event_bus() override { return bus_; }
    webshell::MaybeError open_with_default_handler(const std::string& address) override {
        record("open " + address);
        return std::nullopt;
    }
    void reveal_file(const std::string& path) override { record("reveal " + path); }
    void set_launcher_count(std::int64_t) override {}
    void set_color_scheme(webshell::ColorScheme) override {}
    webshell::MaybeError set_start_at_login(bool) override { return std::nullopt; }
    webshell::Result<webshell::MenuItemHandle> create_menu_item(
        const webshell::MenuItemSpec&) override {
        return webshell::Error{"no tray here"};
    }
    webshell::Result<webshell::MenuHandle> create_menu(
        const std::vector<webshell::MenuEntry>&) override {
        return webshell::Error{"no tray here"};
    }
    webshell::MaybeError add_tray_icon(const webshell::TrayIconSpec&) override {
        return std::string("no tray here");
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The payloads of the events of this name sent to the pages.
    std::vector<nlohmann::json> page_events(std::string_view name) const {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto& [event, payload] : page_events_) {
            if (event == name) out.push_back(nlohmann::json::parse(payload));
        }
        return out;
    }

  private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::pair<std::string, std::string>> page_events_;
    webshell::Image icon_;
    webshell::EventBus bus_{[this](webshell::OutgoingPageEvent out) {
        std::lock_guard lock(mutex_);
        page_events_.emplace_back(out.event.name, out.event.payload.str());
    }};
};

Page scripted(const std::string& script) {
    Page page;
    page.body =
        "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>" +
        std::string(kFill) +
        "function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }\n" +
        script + "</script></body></html>";
    return page;
}

Page attachment(const std::string& body, const std::string& name) {
    Page page;
    page.body = body;
    page.content_type = "text/csv";
    page.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""}};
    return page;
}

// Bytes that no compression or pattern shortens (xorshift32).
std::string pseudo_random(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    std::uint32_t x = seed;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 255);
    }
    return out;
}

std::optional<std::string> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every way a hostile document tries to save, one at a time as the test asks (the page's own
// tryWay, or a message from its parent to a frame): a link with a download attribute to a Blob
// of its own and to a data: address, a link to ATTACHMENT, ATTACHMENT in a hidden frame.
constexpr const char* kHostileDownloads = R"js(
function link(href, name) {
  var a = document.createElement('a');
  a.href = href;
  if (name !== undefined) a.setAttribute('download', name);
  a.click();
}
var ways = {
  blob: function () { link(URL.createObjectURL(new Blob(['blob'])), 'kendi.txt'); },
  data: function () { link('data:text/plain,veri', 'veri.txt'); },
  attachment: function () { link(ATTACHMENT); },
  hiddenFrame: function () {
    var f = document.createElement('iframe');
    f.style.display = 'none';
    f.src = ATTACHMENT;
    document.body.appendChild(f);
  },
};
function tryWay(way) { ways[way](); }
addEventListener('message', function (e) { if (ways[e.data]) tryWay(e.data); });
)js";

struct HostileWay {
    const char* name;
    // How the refused address is logged, after the attachment's origin where it is one.
    const char* logged;
    bool attachment;
};
constexpr HostileWay kHostileWays[] = {
    {"blob", "blob:", false},
    {"data", "data:", false},
    {"attachment", "/ek", true},
    {"hiddenFrame", "/ek", true},
};

class WebViewDownloads : public WebViewTest {
  protected:
    void SetUp() override {
        WebViewTest::SetUp();
        std::string made = (backend_desktop().scratch() / "downloads-XXXXXX").string();
        ASSERT_NE(mkdtemp(made.data()), nullptr) << std::strerror(errno);
        folder_ = made;

        auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", service().port()});
        ASSERT_TRUE(rules) << rules.error();
        hooks_ = web_download_hooks(rules.value(), exports_);
        hooks_.folder = [folder = folder_.string()] { return std::optional<std::string>(folder); };

        // As the shell's window wires its view: identity (answers and input), frame input, the
        // navigations the user started and the committed top document.
        webshell::gtk::set_view_identity(view(), std::string(kMainWindowLabel));
        webshell::gtk::watch_frame_input(view());
        signals_.connect(view(), "decide-policy", on_decide_policy, nullptr);
        signals_.connect(view(), "load-changed", on_load_changed, nullptr);

        downloads_ = std::make_unique<webshell::gtk::GtkDownloads>(
            backend_web_context().get(), &hooks_, std::string(kDownloadTempPrefix), kOwnScheme,
            [shell = shell_] { return webshell::ShellHandle(shell); }, &progress_);
    }

    void TearDown() override {
        // As the shell's exit does: nothing goes on writing into the folder once it is gone.
        if (downloads_) downloads_->cancel_running(std::chrono::seconds(2));
        downloads_.reset();
        signals_.disconnect_all();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // The window's own navigation decision, less what only matters to it: every navigation of
    // the page (not a redirect) is weighed as the user's or not. The navigation guard is left
    // out: it decides where navigations load, and downloads read nothing of it.
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (!webkit_navigation_action_is_redirect(action)) {
            webshell::gtk::user_started(view, action);
        }
        return FALSE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_COMMITTED) {
            webshell::gtk::note_committed_document(view, webkit_web_view_get_uri(view));
        }
    }

    // Everything in the download folder, hidden temporary files too.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_, ec)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    bool wait_for_entries(const std::vector<std::string>& names) {
        return wait_until([&] { return folder_entries() == names; }, 60s);
    }

    // The logged lines that begin with `prefix`.
    std::vector<std::string> log_lines(const std::string& prefix) const {
        std::vector<std::string> out;
        std::istringstream lines(log_text());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> refusals() const { return log_lines("a download was refused: "); }
    // What a refused download must never bring: the warnings of a failed or fileless one.
    std::vector<std::string> failures() const {
        auto out = log_lines("a download into ");
        for (auto& line : log_lines("a download ended without its file")) out.push_back(line);
        return out;
    }

    std::vector<std::string> reveals() const {
        std::vector<std::string> out;
        for (const auto& call : shell_->calls()) {
            if (call.rfind("reveal ", 0) == 0) out.push_back(call.substr(7));
        }
        return out;
    }

    int requests_for(const std::string& path) {
        int n = 0;
        for (const auto& r : service().requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    // What the page's own frames posted to it (window.frameReports, which the page keeps).
    bool wait_for_frame_report(const std::string& what) {
        return wait_until(
            [&] {
                return run_javascript_and_wait("return window.frameReports || [];")
                           .find("\"" + what + "\"") != std::string::npos;
            },
            kLoadTimeout);
    }

    fs::path folder_;
    std::shared_ptr<PendingExports> exports_ = std::make_shared<PendingExports>();
    std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();

  private:
    webshell::DownloadHooks hooks_;
    webshell::gtk::LauncherEntry launcher_{"dorvan-backend-test"};
    webshell::gtk::LauncherSaveProgress progress_{launcher_};
    webshell::gtk::SignalConnections signals_;
    std::unique_ptr<webshell::gtk::GtkDownloads> downloads_;
};

constexpr const char* kCollectFrameReports =
    "window.frameReports = [];\n"
    "addEventListener('message', function (e) { frameReports.push(e.data); });\n";

// A foreign page on top, then a service page with a foreign frame: each tries every way to save,
// and every try is refused by the rules before it has a file. Then the service page's own export
// saves, which shows that saving worked all along.
TEST_F(WebViewDownloads, PagesTheRulesDoNotAdmitSaveNothing) {
    TestService& server = service();
    const std::string foreign = server.origin("evil.localhost");
    server.set_page("/ek", attachment("gizli;veri\n", "ek.csv"));
    server.set_page("/foreign", scripted("var ATTACHMENT = '" + server.origin() + "/ek';\n" +
                                         kHostileDownloads));
    // Its attachment is the foreign site's own.
    server.set_page("/frame",
                    scripted(std::string("var ATTACHMENT = '/ek';\n") + kHostileDownloads +
                             "parent.postMessage('frame-ready', '*');\n"));
    server.set_page("/framed",
                    scripted(std::string(kCollectFrameReports) +
                             "var f = document.createElement('iframe');\n"
                             "f.src = '" +
                             foreign + "/frame';\n" + "document.body.appendChild(f);\n"));

    struct Place {
        const char* name;
        std::string page;
        std::string attachment_origin;
        std::string try_way;  // tries the way named `way`
        bool framed;
    };
    const Place places[] = {
        {"a foreign top page", foreign + "/foreign", server.origin(), "tryWay(way);", false},
        {"a foreign frame", server.origin() + "/framed", foreign,
         "frames[0].postMessage(way, '*');", true},
    };
    std::size_t tries = 0;
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        load_uri(place.page);
        ASSERT_TRUE(wait_until_load_finished());
        if (place.framed) {
            ASSERT_TRUE(wait_for_frame_report("frame-ready")) << log_text();
        }
        for (const HostileWay& way : kHostileWays) {
            SCOPED_TRACE(way.name);
            run_javascript_and_wait("var way = '" + std::string(way.name) + "';\n" + place.try_way);
            ++tries;
            // Refused before the next try: a frame's next navigation would cancel one still
            // being decided.
            ASSERT_TRUE(wait_until([&] { return refusals().size() >= tries; }, 20s)) << log_text();
            EXPECT_EQ(refusals().back(),
                      "a download was refused: " + (way.attachment ? place.attachment_origin : "") +
                          way.logged + " from a page the rules do not admit");
        }
    }
    EXPECT_EQ(folder_entries(), std::vector<std::string>{}) << "no file, no temporary file";
    EXPECT_EQ(shell_->calls(), std::vector<std::string>{});

    // The service page's export, announced as the bridge announces it, then clicked.
    const std::string made = run_javascript_and_wait(
        "window.exported = URL.createObjectURL(new Blob(['izinli'])); return exported;");
    const std::string address = nlohmann::json::parse(made).get<std::string>();
    ASSERT_TRUE(exports_->expect(address, {"izinli.txt", 6}));
    run_javascript_and_wait(
        "var a = document.createElement('a');\n"
        "a.href = exported;\n"
        "a.download = 'izinli.txt';\n"
        "a.click();\n"
        "URL.revokeObjectURL(exported);");
    ASSERT_TRUE(wait_for_entries({"izinli.txt"})) << log_text();
    const fs::path saved = folder_ / "izinli.txt";
    EXPECT_EQ(file_bytes(saved), "izinli");
    EXPECT_TRUE(wait_until([&] { return !shell_->page_events(kSavedEvent).empty(); }, 10s));
    const nlohmann::json saved_path = {{"path", saved.string()}};
    EXPECT_EQ(shell_->page_events(kSavedEvent), std::vector<nlohmann::json>{saved_path});
    const std::vector<nlohmann::json> states = {
        {{"url", address}, {"state", "writing"}},
        {{"url", address}, {"state", "saved"}, {"path", saved.string()}}};
    EXPECT_EQ(shell_->page_events(kSaveStateEvent), states);
    EXPECT_EQ(reveals(), std::vector<std::string>{saved.string()});
    EXPECT_EQ(refusals().size(), 8u) << log_text();
    EXPECT_EQ(failures(), std::vector<std::string>{});
}

// A frame of another site, never touched by the user, points hidden frames at the service's
// attachments: nothing is saved and one warning says so. The user's own press on an attachment
// link in the service's frame still saves it.
TEST_F(WebViewDownloads, AFrameTheUserNeverTouchedSavesNothing) {
    TestService& server = service();
    const std::string foreign = server.origin("evil.localhost");
    server.set_page("/ek", attachment("ek;veri\n", "ek.csv"));
    server.set_page("/ek2", attachment("ek2;veri\n", "ek2.csv"));
    constexpr int kHiddenFrames = 15;
    server.set_page("/spam", scripted(R"js(
(async function () {
  for (var i = 0; i < )js" + std::to_string(kHiddenFrames) +
                                      R"js(; i++) {
    var f = document.createElement('iframe');
    f.style.display = 'none';
    f.src = ')js" + server.origin() + R"js(/ek?n=' + i;
    document.body.appendChild(f);
    await sleep(50);
  }
})();
)js"));
    // The service's own frame, filled with one link, which the first Tab reaches.
    server.set_page("/own", scripted(R"js(
var a = document.createElement('a');
a.href = '/ek2';
a.textContent = 'Ek';
fill(a);
parent.postMessage('own-ready', '*');
)js"));
    server.set_page("/framed", scripted(std::string(kCollectFrameReports) + R"js(
var hidden = document.createElement('iframe');
hidden.style.display = 'none';
hidden.src = ')js" + foreign + R"js(/spam';
document.body.appendChild(hidden);
var own = fill(document.createElement('iframe'));
own.style.border = '0';
own.src = '/own';
)js"));

    load_uri(server.origin() + "/framed");
    ASSERT_TRUE(wait_until_load_finished());
    ASSERT_TRUE(wait_for_frame_report("own-ready")) << log_text();

    EXPECT_TRUE(wait_until([&] { return refusals().size() >= std::size_t(kHiddenFrames); }, 20s))
        << log_text();
    for (const auto& line : refusals()) {
        EXPECT_TRUE(line.ends_with(" from a frame, unasked by the user")) << line;
    }
    EXPECT_EQ(requests_for("/ek"), kHiddenFrames);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{}) << "no file, no temporary file";
    EXPECT_EQ(reveals(), std::vector<std::string>{});
    EXPECT_EQ(log_lines("refusing downloads").size(), 1u) << log_text();

    ASSERT_TRUE(press_keys("Tab Return"));
    ASSERT_TRUE(wait_for_entries({"ek2.csv"})) << requests_for("/ek2") << " requests\n"
                                               << log_text();
    EXPECT_EQ(file_bytes(folder_ / "ek2.csv"), "ek2;veri\n");
    EXPECT_TRUE(wait_until([&] { return !reveals().empty(); }, 10s));
    EXPECT_EQ(reveals(), std::vector<std::string>{(folder_ / "ek2.csv").string()});
    EXPECT_EQ(refusals().size(), std::size_t(kHiddenFrames)) << log_text();
    EXPECT_EQ(failures(), std::vector<std::string>{});
}

// A server that announces 50 MB and breaks off after 1 MB: WebKit calls the download finished,
// but the file is removed unnamed and unrevealed. The same route whole then saves under the name
// the cut one did not take.
TEST_F(WebViewDownloads, AnAttachmentCutShortIsNeitherNamedNorRevealed) {
    TestService& server = service();
    Page cut = attachment(pseudo_random(1u << 20, 7), "rapor.csv");
    cut.announced_length = 50u << 20;
    server.set_page("/rapor", cut);
    server.set_page("/", scripted(R"js(
function download() {
  var a = document.createElement('a');
  a.href = '/rapor';
  document.body.appendChild(a);
  a.click();
  a.remove();
}
)js"));
    load_uri(server.origin() + "/");
    ASSERT_TRUE(wait_until_load_finished());

    run_javascript_and_wait("download();");
    EXPECT_TRUE(wait_until([&] { return logged("ended short"); }, 60s)) << log_text();
    EXPECT_EQ(log_lines("a download ended short and was removed: ").size(), 1u) << log_text();
    EXPECT_TRUE(logged("1048576 of 52428800 bytes")) << log_text();
    EXPECT_EQ(requests_for("/rapor"), 1);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{}) << "no file, no temporary file";
    EXPECT_EQ(reveals(), std::vector<std::string>{});

    Page whole = cut;
    whole.announced_length.reset();
    server.set_page("/rapor", whole);
    run_javascript_and_wait("download();");
    ASSERT_TRUE(wait_for_entries({"rapor.csv"})) << log_text();
    EXPECT_EQ(file_bytes(folder_ / "rapor.csv"), whole.body);
    EXPECT_TRUE(wait_until([&] { return !reveals().empty(); }, 10s));
    EXPECT_EQ(reveals(), std::vector<std::string>{(folder_ / "rapor.csv").string()});
}

}  // namespace
}  // namespace dorvan::test
