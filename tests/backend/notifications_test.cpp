// Web notifications on a real web view of this process: the shell's WebNotifications on the
// binary's web context, with the product's hooks (a click is counted here instead of bringing a
// window forward, and one sent to the desktop is recorded instead of asking for attention) and
// limits, for a view wired as the shell's window wires it. What reaches the
// desktop is seen from the recording notification services on the private desktop's bus; what
// the pages hear, from the pages themselves.
#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/access_rules.hpp"
#include "config/shell_config.hpp"
#include "display_environment.hpp"
#include "notifications/notification_hooks.hpp"
#include "support/pages/notifying.hpp"
#include "support/rig/notification_server.hpp"
#include "support/service/reporter.hpp"
#include "web_view_test.hpp"
#include "webshell/gtk/view/frame_input.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/gtk/view/web_notifications.hpp"

namespace dorvan::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStepTimeout = 30s;

// Before any other script of a page: what the page is told first.
constexpr const char* kPermissionAtStart =
    "<script>window.permissionAtStart = window.Notification ? Notification.permission : "
    "'none';</script>";

constexpr const char* kHelpers = R"js(
var report = window.dorvanReport || function () {};
// A button, 40% of the window high, that asks to notify and reports the answer as `type`.
function asking(type) {
  var b = document.createElement('button');
  b.textContent = 'Bildirimleri a\u00e7';
  b.style.cssText = 'display:block;width:100%;height:40vh';
  b.onclick = async function () {
    var requested = await Notification.requestPermission();
    report({type: type, requested: requested, permission: Notification.permission});
  };
  document.body.appendChild(b);
}
function frame(src) {
  var f = document.createElement('iframe');
  f.style.cssText = 'display:block;width:100%;height:40vh;border:0';
  f.src = src;
  document.body.appendChild(f);
}
)js";

std::string notifying_html(const std::string& script, bool reporting = true) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\">") + kPermissionAtStart +
           (reporting ? reporter_script() : std::string()) + "</head><body><script>" + kHelpers +
           kNotifying + script + "</script></body></html>";
}

Page notifying_page(const std::string& script = {}) {
    Page page;
    page.body = notifying_html(script);
    return page;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A member of each call or signal that has it, in order.
std::vector<std::string> field(const std::vector<json>& lines, const char* name) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.contains(name) && line[name].is_string()) out.push_back(line[name]);
    }
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

class NotificationsTest : public WebViewTest {
  protected:
    void SetUp() override {
        // The pages of an ephemeral session, as the binary's shared context has, read "default"
        // whatever permissions WebKit is given: the view gets a context that keeps its data, as
        // the product's does.
        webshell::gtk::WebContextOptions options;
        options.application_id = "dorvan-backend-notifications";
        options.own_scheme = kOwnScheme;
        options.trusted_certificate_file = backend_certificate().cert_pem;
        options.assets = &own_scheme_pages();
        auto context = webshell::gtk::WebContext::create(options);
        ASSERT_TRUE(context) << context.error();
        context_ = std::move(context.value());
        WebViewTest::SetUp();

        const ServiceOrigin origin{"dorvan.localhost", service().port()};
        auto rules = build_access_rules(origin);
        ASSERT_TRUE(rules) << rules.error();
        hooks_ = notification_hooks(rules.value());
        // The real program brings its window forward here; that is seen end to end.
        hooks_.clicked = [this](const webshell::ShellHandle&) { ++clicks; };
        hooks_.sent = [this](const webshell::ShellHandle&, const webshell::SentNotification& n) {
            sent.push_back(n);
        };
        auto config = build_shell_config(origin);
        ASSERT_TRUE(config) << config.error();
        notifications_ = webshell::gtk::WebNotifications::create(
            context_->get(), &hooks_, config.value().identity.product_name,
            config.value().pacing.notifications, [] { return webshell::ShellHandle{}; });
        webshell::gtk::set_view_identity(view(), "main");
        webshell::gtk::watch_frame_input(view());
        signals_.connect(view(), "load-changed", on_load_changed, nullptr);
        signals_.connect(view(), "web-process-terminated", on_terminated, this);
    }

    ~NotificationsTest() override {
        signals_.disconnect_all();
        // The shell's notifications and context outlive its views; here the view goes first.
        destroy_view();
        notifications_.reset();
        app_.reset();
        context_.reset();
    }

    WebKitWebContext* web_context() const override { return context_->get(); }

    // Registers an application on the bus and attaches the notifications to it, as the shell
    // does at start-up, then shows `address`, the first the view loads.
    void start(const std::string& address) {
        static int runs = 0;
        const std::string id = "com.dorvan.NotificationsTest.run" + std::to_string(++runs);
        app_.reset(g_application_new(id.c_str(), static_cast<GApplicationFlags>(0)));
        webshell::gtk::GErrorPtr error;
        ASSERT_TRUE(g_application_register(app_.get(), nullptr, webshell::gtk::into(error)))
            << webshell::gtk::message_of(error);
        notifications_->attach(app_.get());
        notifications_->watch_view(view(), address);
        show(address);
    }

    void show(const std::string& address) {
        load_uri(address);
        ASSERT_TRUE(wait_until_load_finished()) << address;
    }

    // Ends the view's web process, as a crash would, and shows `address` in the next one.
    void restart_web_process(const std::string& address) {
        const int before = terminated_;
        webkit_web_view_terminate_web_process(view());
        ASSERT_TRUE(wait_until([&] { return terminated_ > before; }, kLoadTimeout));
        show(address);
    }

    std::unique_ptr<RecordingNotificationServer> desktop_service(NotificationService kind) {
        auto server = RecordingNotificationServer::start(backend_desktop(), kind);
        EXPECT_TRUE(server) << "no recording notification service";
        return server;
    }

    // The reports of the service's pages that have these members, in order.
    std::vector<json> reports_matching(const json& subset) {
        std::vector<json> out;
        for (const auto& r : service().reports()) {
            const bool matches = std::all_of(
                subset.items().begin(), subset.items().end(),
                [&](const auto& m) { return r.contains(m.key()) && r[m.key()] == m.value(); });
            if (matches) out.push_back(r);
        }
        return out;
    }

    // The first such report, once one came.
    std::optional<json> wait_for_report(const json& subset) {
        std::vector<json> found;
        wait_until(
            [&] {
                found = reports_matching(subset);
                return !found.empty();
            },
            kStepTimeout);
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    int clicks = 0;
    std::vector<webshell::SentNotification> sent;  // as the program was told, in order

  private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_COMMITTED) {
            webshell::gtk::note_committed_document(view, webkit_web_view_get_uri(view));
        }
    }
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        ++static_cast<NotificationsTest*>(self)->terminated_;
    }

    std::unique_ptr<webshell::gtk::WebContext> context_;
    webshell::NotificationHooks hooks_;
    webshell::gtk::GObjectPtr<GApplication> app_;
    std::shared_ptr<webshell::gtk::WebNotifications> notifications_;
    webshell::gtk::SignalConnections signals_;
    int terminated_ = 0;
};

struct OriginRow {
    const char* name;
    const char* host;  // of the test service; nullptr: the shell's own page
    const char* told;  // Notification.permission as the page starts
    bool shows;
};

void PrintTo(const OriginRow& row, std::ostream* out) {
    *out << row.name;
}

const OriginRow kOriginRows[] = {
    {"TheService", "dorvan.localhost", "granted", true},
    {"ASubdomain", "a.b.dorvan.localhost", "granted", true},
    {"AnotherSite", "evil.localhost", "default", false},
    {"ALookAlike", "xdorvan.localhost", "default", false},
    {"TheShellsOwnPage", nullptr, "default", false},
};

class PagePermission : public NotificationsTest, public ::testing::WithParamInterface<OriginRow> {};

// A web process is told the permitted origins among those the view has loaded when it starts: a
// page of the service or a subdomain reads "granted" before its first script and shows its
// notifications; every other page reads "default" and shows none, even in a web process that
// started after the view had loaded it.
TEST_P(PagePermission, IsGrantedToTheServiceAndItsSubdomainsAloneInEachNewWebProcess) {
    const OriginRow& row = GetParam();
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/notify", notifying_page());
    own_scheme_pages()["/notify"] = {"text/html", notifying_html("", false)};
    ASSERT_NO_FATAL_FAILURE(start(service().origin() + "/notify"));
    EXPECT_EQ(run_javascript_and_wait("return permissionAtStart;"), quoted("granted"));

    const std::string address = row.host != nullptr
                                    ? service().origin(row.host) + "/notify"
                                    : std::string(kOwnScheme) + "://localhost/notify";
    ASSERT_NO_FATAL_FAILURE(show(address));
    ASSERT_NO_FATAL_FAILURE(restart_web_process(address));
    EXPECT_EQ(run_javascript_and_wait("return permissionAtStart;"), quoted(row.told));
    EXPECT_EQ(run_javascript_and_wait(
                  "return await shown(new Notification('Bildirim', {body: location.href}));"),
              quoted(row.shows ? "show" : "error"));
    if (row.shows) {
        EXPECT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout))
            << ::testing::PrintToString(server->calls());
        EXPECT_EQ(field(server->calls(), "body"), std::vector<std::string>{address});
        // The program hears which window and page it came from, to ask for attention.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].window_label, "main");
        EXPECT_EQ(sent[0].page_origin, service().origin(row.host));
    } else {
        EXPECT_EQ(server->calls(), std::vector<json>{});
        EXPECT_TRUE(sent.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PagePermission, ::testing::ValuesIn(kOriginRows),
                         [](const ::testing::TestParamInfo<OriginRow>& info) {
                             return std::string(info.param.name);
                         });

// A frame of another site in a service page reads "default" and shows nothing, also in a web
// process that started after the view had loaded it; asking, it is refused.
TEST_F(NotificationsTest, AFrameOfAnotherSiteInAServicePageIsRefused) {
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/framed",
                       notifying_page("frame('" + service().origin("evil.localhost") + "/any');"));
    service().set_page("/any", notifying_page(R"js(
(async function () {
  var before = window.permissionAtStart;
  var requested = await Notification.requestPermission();
  var n = new Notification('sayfa ' + location.hostname, {body: location.href});
  report({type: 'page', before: before, requested: requested, result: await shown(n)});
})();
)js"));
    const std::string address = service().origin() + "/framed";
    ASSERT_NO_FATAL_FAILURE(start(address));
    ASSERT_TRUE(wait_for_report({{"type", "page"}}));
    ASSERT_NO_FATAL_FAILURE(restart_web_process(address));
    ASSERT_TRUE(wait_until(
        [&] {
            return reports_matching({{"type", "page"}}).size() == 2;
        },
        kStepTimeout));
    for (const auto& page : reports_matching({{"type", "page"}})) {
        SCOPED_TRACE(page.dump());
        EXPECT_EQ(page["_host"], "evil.localhost");
        EXPECT_EQ(page["before"], "default");
        EXPECT_EQ(page["requested"], "denied");
        EXPECT_EQ(page["result"], "error");
    }
    EXPECT_EQ(server->calls(), std::vector<json>{});
}

// Asking pages: a subdomain first seen while the web process runs reads "default", so its
// request on the user's press reaches the program.
class AskingTest : public NotificationsTest {
  protected:
    // Shows the subdomain page `path` after the service's start page, once its frame of another
    // site has loaded.
    void show_asking(const std::string& path) {
        service().set_page("/notify", notifying_page());
        ASSERT_NO_FATAL_FAILURE(start(service().origin() + "/notify"));
        ASSERT_NO_FATAL_FAILURE(show(service().origin("a.b.dorvan.localhost") + path));
        ASSERT_TRUE(wait_for_report({{"type", "frame-ready"}, {"_host", "evil.localhost"}}));
        ASSERT_EQ(run_javascript_and_wait("return permissionAtStart;"), quoted("default"))
            << "the request would not reach the program";
    }

    std::string notify(const std::string& title) {
        return run_javascript_and_wait("return await shown(new Notification('" + title +
                                       "', {body: 'g\\u00f6rev'}));");
    }

    std::string other() { return service().origin("evil.localhost"); }
};

// As web applications ask from a button such as "turn on notifications": the service's page is
// granted and shows them; a frame of another site that asks on the user's press in it is
// refused, and the service keeps its permission.
TEST_F(AskingTest, TheServiceIsGrantedWhatItAsksForAFrameOfAnotherSiteIsNot) {
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/ask", notifying_page("asking('asked');\nframe('" + other() + "/frame');"));
    service().set_page("/frame",
                       notifying_page("asking('frame-asked');\nreport({type: 'frame-ready'});"));
    ASSERT_NO_FATAL_FAILURE(show_asking("/ask"));
    EXPECT_EQ(notify("Bildirim 0"), quoted("error"));

    ASSERT_TRUE(press_keys("Tab Return"));
    auto asked = wait_for_report({{"type", "asked"}});
    ASSERT_TRUE(asked) << log_text();
    EXPECT_EQ((*asked)["requested"], "granted") << asked->dump();
    EXPECT_EQ((*asked)["permission"], "granted") << asked->dump();
    EXPECT_EQ(notify("Bildirim 1"), quoted("show"));

    // The next Tab leaves the service's button for the frame's.
    ASSERT_TRUE(press_keys("Tab Return"));
    auto frame = wait_for_report({{"type", "frame-asked"}});
    ASSERT_TRUE(frame) << log_text();
    EXPECT_EQ((*frame)["_host"], "evil.localhost");
    EXPECT_EQ((*frame)["requested"], "denied") << frame->dump();
    EXPECT_EQ(notify("Bildirim 2"), quoted("show"));
    EXPECT_EQ(run_javascript_and_wait("return Notification.permission;"), quoted("granted"));
    EXPECT_TRUE(wait_until([&] { return server->shown().size() == 2; }, kStepTimeout));
    EXPECT_EQ(field(server->calls(), "summary"),
              (std::vector<std::string>{"Bildirim 1", "Bildirim 2"}));
}

// WebKit does not say which frame asks: while the user's press in a frame of another site is
// recent, a request is refused, even the service page's own.
TEST_F(AskingTest, AskingRightAfterTheUserPressedAFrameOfAnotherSiteIsRefused) {
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/ask-for-frame", notifying_page(R"js(
addEventListener('message', async function (e) {
  if (e.data !== 'ask') return;
  var requested = await Notification.requestPermission();
  report({type: 'asked', requested: requested, permission: Notification.permission});
});
frame(')js" + other() + R"js(/frame');
)js"));
    service().set_page("/frame", notifying_page(R"js(
var b = document.createElement('button');
b.textContent = 'Devam';
b.style.cssText = 'display:block;width:100%;height:40vh';
b.onclick = function () { parent.postMessage('ask', '*'); };
document.body.appendChild(b);
report({type: 'frame-ready'});
)js"));
    ASSERT_NO_FATAL_FAILURE(show_asking("/ask-for-frame"));

    ASSERT_TRUE(press_keys("Tab Return"));
    auto asked = wait_for_report({{"type", "asked"}});
    ASSERT_TRUE(asked) << log_text();
    EXPECT_EQ((*asked)["requested"], "denied") << asked->dump();
    EXPECT_EQ((*asked)["permission"], "denied") << asked->dump();
    EXPECT_TRUE(logged("refused (not the permitted top document alone)")) << log_text();
    EXPECT_EQ(notify("Bildirim"), quoted("error"));
    EXPECT_EQ(server->calls(), std::vector<json>{});
}

// The service's notifications on the desktop: one of the same tag replaces it in place (the
// page hears the old one close), close() withdraws one, and one the user closes on the desktop
// is closed for the page.
TEST_F(NotificationsTest, ATagReplacesInPlaceCloseWithdrawsAndTheDesktopsCloseReachesThePage) {
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/notify", notifying_page());
    ASSERT_NO_FATAL_FAILURE(start(service().origin() + "/notify"));

    EXPECT_EQ(
        run_javascript_and_wait("return await shown(watched(new Notification('Toplant\\u0131', "
                                "{body: 'Saat 15:00', tag: 'toplanti'}), 'first'));"),
        quoted("show"));
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout));
    const json first = server->shown().front();
    EXPECT_EQ(first["replaces_id"], 0);

    EXPECT_EQ(run_javascript_and_wait(
                  "return await shown(watched(new Notification('Toplant\\u0131 ertelendi', "
                  "{body: 'Saat 16:00', tag: 'toplanti'}), 'second'));"),
              quoted("show"));
    EXPECT_TRUE(wait_for_report({{"type", "close"}, {"which", "first"}}));
    ASSERT_TRUE(
        wait_until([&] { return field(server->calls(), "summary").size() == 2; }, kStepTimeout));
    {
        SCOPED_TRACE("replaced in place: " + ::testing::PrintToString(server->calls()));
        EXPECT_EQ(field(server->calls(), "call"), (std::vector<std::string>{"Notify", "Notify"}));
        ASSERT_EQ(server->shown().size(), 1u);
        const json second = server->shown().front();
        EXPECT_EQ(second["summary"], "Toplant\xC4\xB1 ertelendi");
        EXPECT_EQ(second["replaces_id"], first["id"]);
        EXPECT_EQ(second["id"], first["id"]);
    }

    EXPECT_EQ(run_javascript_and_wait(
                  "window.third = watched(new Notification('Ge\\u00e7ici', {body: 'kapanacak'}), "
                  "'third');\nreturn await shown(third);"),
              quoted("show"));
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 2; }, kStepTimeout));
    const json third = server->shown().back();
    EXPECT_EQ(third["replaces_id"], 0);
    run_javascript_and_wait("third.close();");
    EXPECT_TRUE(wait_until(
        [&] {
            json last;
            for (const auto& call : server->calls()) {
                if (call.contains("call")) last = call;
            }
            return last.value("call", "") == "CloseNotification" && last["id"] == third["id"];
        },
        kStepTimeout))
        << "close() withdraws it: " << ::testing::PrintToString(server->calls());
    EXPECT_EQ(field(server->shown(), "summary"),
              std::vector<std::string>{"Toplant\xC4\xB1 ertelendi"});

    ASSERT_TRUE(server->dismiss(std::to_string(first["id"].get<std::uint32_t>())));
    EXPECT_TRUE(wait_for_report({{"type", "close"}, {"which", "second"}}));
    EXPECT_EQ(reports_matching({{"type", "close"}}).size(), 3u)
        << ::testing::PrintToString(service().reports());
    EXPECT_EQ(field(server->calls(), "call"),
              (std::vector<std::string>{"Notify", "Notify", "Notify", "CloseNotification"}));
    EXPECT_EQ(clicks, 0);
}

// GNOME Shell refuses an application without an installed desktop entry: its notifications go
// to the freedesktop service instead, from then on, and a click there works as anywhere.
TEST_F(NotificationsTest, AGtkServiceThatRefusesTheApplicationLeavesItToTheFreedesktopOne) {
    auto refusing = desktop_service(NotificationService::GtkRefusing);
    ASSERT_TRUE(refusing);
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/notify", notifying_page());
    ASSERT_NO_FATAL_FAILURE(start(service().origin() + "/notify"));

    EXPECT_EQ(run_javascript_and_wait("return await shown(watched(new Notification('Yeni mesaj', "
                                      "{body: 'Ay\\u015fe: merhaba', tag: 'sohbet'}), 'n'));"),
              quoted("show"));
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout))
        << ::testing::PrintToString(refusing->calls()) << log_text();
    EXPECT_EQ(server->shown().front()["summary"], "Yeni mesaj");
    EXPECT_EQ(field(refusing->calls(), "call"), std::vector<std::string>{"AddNotification"});

    ASSERT_TRUE(server->click(std::to_string(server->shown().front()["id"].get<std::uint32_t>())));
    EXPECT_TRUE(wait_for_report({{"type", "click"}, {"which", "n"}})) << log_text();
    EXPECT_EQ(clicks, 1);

    EXPECT_EQ(run_javascript_and_wait(
                  "return await shown(new Notification('Bir mesaj daha', {body: 'Ali'}));"),
              quoted("show"));
    EXPECT_TRUE(
        wait_until([&] { return field(server->calls(), "summary").back() == "Bir mesaj daha"; },
                   kStepTimeout));
    EXPECT_EQ(field(refusing->calls(), "call"), std::vector<std::string>{"AddNotification"});
}

// A title and a body of 5 MB each reach the desktop cut: 256 characters of the title and 4,096
// of the body, an ellipsis last.
TEST_F(NotificationsTest, HugeTextsAreCutToWhatADesktopShows) {
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/notify", notifying_page());
    ASSERT_NO_FATAL_FAILURE(start(service().origin() + "/notify"));
    EXPECT_EQ(run_javascript_and_wait(
                  "return await shown(new Notification('\\u00e7'.repeat(5 * 1024 * 1024 / 2), "
                  "{body: '\\ud83d\\ude00'.repeat(5 * 1024 * 1024 / 4), tag: 'buyuk'}));"),
              quoted("show"));
    ASSERT_TRUE(wait_until([&] { return server->shown().size() == 1; }, kStepTimeout));
    const auto note = server->shown().front();
    const auto summary = note["summary"].get<std::string>();
    const auto body = note["body"].get<std::string>();
    EXPECT_TRUE(summary == repeated("\xC3\xA7", 255) + "\xE2\x80\xA6")
        << summary.size() << " bytes: " << summary.substr(0, 40);
    EXPECT_TRUE(body == repeated("\xF0\x9F\x98\x80", 4095) + "\xE2\x80\xA6")
        << body.size() << " bytes: " << body.substr(0, 40);
}

// 500 at once, 475 under five tags and 25 untagged: at most 20 reach the desktop in any 10 s,
// the rest wait and go as the limit allows, only the latest of each tag; the log tells the burst
// once as it begins and once, with its counts, as it ends. The pace is read from when each call
// was first seen at the service, which is never before it was sent.
TEST_F(NotificationsTest, AFloodReachesTheDesktopTwentyInTenSecondsTheLatestOfEachTag) {
    auto server = desktop_service(NotificationService::Freedesktop);
    ASSERT_TRUE(server);
    service().set_page("/notify", notifying_page());
    ASSERT_NO_FATAL_FAILURE(start(service().origin() + "/notify"));

    const std::string flood = "y\xC4\xB1\xC4\x9F\xC4\xB1n ";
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
    struct Seen {
        json call;
        Clock::time_point at;
    };
    std::vector<Seen> seen;
    auto delivered = [&] {
        const auto calls = server->calls();
        for (std::size_t i = seen.size(); i < calls.size(); ++i)
            seen.push_back({calls[i], Clock::now()});
        std::set<std::string> summaries;
        for (const auto& s : seen) {
            if (s.call.value("call", "") == "Notify") summaries.insert(s.call["summary"]);
        }
        return std::includes(summaries.begin(), summaries.end(), untagged.begin(),
                             untagged.end()) &&
               std::all_of(latest.begin(), latest.end(),
                           [&](const auto& l) { return summaries.count(l.second) != 0; });
    };

    const auto began = Clock::now();
    run_javascript_and_wait(R"js(
for (var i = 0; i < 500; i++) {
  var tag = i < 475 ? 'etiket' + (i % 5) : '';
  new Notification('y\u0131\u011f\u0131n ' + i, {body: tag || 'etiketsiz', tag: tag});
}
)js");
    ASSERT_TRUE(wait_until(delivered, 120s)) << seen.size() << " calls\n" << log_text();

    std::vector<Seen> notifies;
    for (const auto& s : seen) {
        if (s.call.value("call", "") == "Notify") notifies.push_back(s);
    }
    {
        SCOPED_TRACE("20 in 10 s: those seen by 9.5 s, 19.5 s, ... after the flood began");
        EXPECT_GE(notifies.size(), 1u);
        EXPECT_LT(notifies.front().at - began, 9500ms) << "some go at once";
        for (std::size_t window = 1; window <= 2; ++window) {
            const auto by = began + window * 10s - 500ms;
            const auto count = std::count_if(notifies.begin(), notifies.end(),
                                             [&](const Seen& s) { return s.at < by; });
            EXPECT_LE(count, static_cast<long>(20 * window)) << "by " << window * 10 << " s";
        }
    }
    ASSERT_TRUE(wait_until([&] { return logged("notifications have slowed down"); }, 60s))
        << log_text();
    std::map<std::string, std::string> last;  // body (the tag, or "etiketsiz") -> summary
    std::size_t notified = 0;
    for (const auto& call : server->calls()) {
        if (call.value("call", "") != "Notify") continue;
        ++notified;
        last[call["body"]] = call["summary"];
    }
    last.erase("etiketsiz");
    EXPECT_EQ(last, latest);
    // At most the 20 of the first window, then one for each of the 30 keys that waited (fewer
    // where one of a tag replaces one whose Notify is still unanswered).
    EXPECT_LE(notified, 50u);
    // The program hears of those that went, as they went, not of the 500 the page made.
    EXPECT_GE(sent.size(), notified);
    EXPECT_LE(sent.size(), 50u);
    const std::string log = log_text();
    EXPECT_EQ(occurrences(log, "notifications come too fast"), 1u) << log;
    EXPECT_EQ(occurrences(log, "notifications have slowed down"), 1u) << log;
    EXPECT_NE(log.find(" 30 were shown later, "), std::string::npos) << log;
    EXPECT_NE(log.find(" 0 were dropped"), std::string::npos) << log;
}

}  // namespace
}  // namespace dorvan::test
