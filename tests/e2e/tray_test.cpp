// The tray as a panel meets it: the item on the bus, its menu, what each entry does, and the
// counts the page reports.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/rig/read_only_folder.hpp"
#include "tray_session.hpp"

namespace dorvan::test {
namespace {

const std::vector<std::string> kLabels = {
    "Dorvan'\xC4\xB1 G\xC3\xB6ster",     "",
    "\xE2\x9E\x95 Yeni G\xC3\xB6rev",    "",
    "\xF0\x9F\x8F\xA0 Ana Sayfa",        "\xE2\x9C\x94 ToDo Panosu",
    "\xF0\x9F\x93\x85 Takvim",           "\xF0\x9F\x92\xAC Sohbet",
    "\xF0\x9F\x94\x94 Bildirimler",      "",
    "\xF0\x9F\x94\x84 Yenile",           "",
    "\xC3\x87\xC4\xB1k\xC4\xB1\xC5\x9F",
};

// A service page with a chat opener that reports its calls.
constexpr const char* kChatPage = R"(
    window.dorvanChatAc = function () { dorvanReport({type: 'chat'}); };
)";

class Tray : public TraySession {
  protected:
    // Starts the app and waits for its tray item.
    void start_with_tray(const std::vector<std::string>& extra_env = {}) {
        start_app(extra_env);
        if (HasFatalFailure()) return;
        auto found = host->wait_for_item(kStartTimeout);
        ASSERT_TRUE(found) << host->log() << app->stderr_text();
        item = *found;
    }

    // The dbusmenu id of the entry with this label.
    std::int32_t entry_id(const std::string& label) const {
        auto entries = host->menu(item);
        if (entries) {
            for (const auto& e : *entries) {
                if (e.label == label) return e.id;
            }
        }
        ADD_FAILURE() << "no menu entry " << label;
        return -1;
    }

    void hide_window() {
        ASSERT_TRUE(close_window(*desktop, window_id));
        ASSERT_TRUE(main_window([](const WindowInfo& w) { return !w.viewable; }));
    }

    bool window_in_front() const {
        return main_window(
                   [](const WindowInfo& w) { return w.viewable && !w.minimized && w.active; })
            .has_value();
    }

    TrayItem item;
};

std::string unquoted(const std::optional<std::string>& printed) {
    if (!printed || printed->size() < 2) return {};
    return printed->substr(1, printed->size() - 2);
}

TEST_F(Tray, MenuAndIconStayForTheWholeRun) {
    // A page that reports no counts, so the labels stay plain.
    service->set_page("/", scripted_page(""));
    ASSERT_NO_FATAL_FAILURE(start_with_tray());
    for (int round = 0; round < 2; ++round) {
        auto entries = host->menu(item);
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->size(), kLabels.size()) << round;
        for (std::size_t i = 0; i < kLabels.size(); ++i) {
            const auto& e = (*entries)[i];
            const bool separator = kLabels[i].empty();
            EXPECT_EQ(e.type, separator ? "separator" : "standard") << i;
            if (!separator) {
                EXPECT_EQ(e.label, kLabels[i]) << i;
            }
            EXPECT_TRUE(e.enabled) << i;
            EXPECT_TRUE(e.visible) << i;
            EXPECT_FALSE(e.has_submenu) << i;
        }
        // Closing the window only hides it; the icon and its menu stay.
        if (round == 0) hide_window();
    }
    EXPECT_EQ(host->registered().size(), 1u);
    EXPECT_EQ(host->item_property(item, "Status"), "'Active'");
    EXPECT_EQ(host->item_property(item, "XAyatanaLabel"), "''") << "no text beside the icon";
    // A primary click: the item takes no Activate call, so the panel opens the menu instead.
    EXPECT_FALSE(host->activate(item));

    // The window icon's pixels, as a PNG in a private folder of the runtime folder.
    const std::filesystem::path folder = unquoted(host->item_property(item, "IconThemePath"));
    const std::string name = unquoted(host->item_property(item, "IconName"));
    EXPECT_EQ(folder.parent_path(), desktop->home() / ".runtime");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream png(folder / (name + ".png"), std::ios::binary);
    std::string header(26, '\0');
    ASSERT_TRUE(png.read(header.data(), header.size())) << folder / (name + ".png");
    EXPECT_EQ(header.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(header.substr(16, 8), std::string("\0\0\x02\0\0\0\x02\0", 8)) << "512 x 512";
    EXPECT_EQ(header[25], 6) << "RGBA";

    // Quitting takes the icon off the panel and its image off the disk.
    ASSERT_TRUE(host->click(item, entry_id(kLabels[12])));
    EXPECT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
    EXPECT_TRUE(wait_until([&] { return host->registered().empty(); }, kStepTimeout));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Tray, EachEntryDoesItsAction) {
    service->set_page("/", scripted_page(kChatPage));
    ASSERT_NO_FATAL_FAILURE(start_with_tray());

    // Routes: the window comes forward, then the page moves to the section.
    const struct {
        const char* label;
        const char* route;
    } routes[] = {
        {"\xE2\x9E\x95 Yeni G\xC3\xB6rev", "#/todohome"},
        {"\xF0\x9F\x8F\xA0 Ana Sayfa", "#/home"},
        {"\xE2\x9C\x94 ToDo Panosu", "#/todoboard"},
        {"\xF0\x9F\x93\x85 Takvim", "#/calendar"},
        {"\xF0\x9F\x94\x94 Bildirimler", "#/notifications"},
    };
    for (const auto& r : routes) {
        hide_window();
        const std::size_t hashes = reports_matching({{"type", "hash"}}).size();
        ASSERT_TRUE(host->click(item, entry_id(r.label)));
        EXPECT_TRUE(window_in_front()) << r.route;
        ASSERT_TRUE(wait_for_report_count({{"type", "hash"}}, hashes + 1)) << r.route;
        EXPECT_EQ(reports_matching({{"type", "hash"}}).back()["href"], origin() + "/" + r.route);
    }

    // "Show" brings the window back where the page is: the next route is the only change.
    hide_window();
    const std::size_t hashes = reports_matching({{"type", "hash"}}).size();
    ASSERT_TRUE(host->click(item, entry_id(kLabels[0])));
    EXPECT_TRUE(window_in_front());
    ASSERT_TRUE(host->click(item, entry_id(routes[0].label)));
    ASSERT_TRUE(wait_for_report_count({{"type", "hash"}}, hashes + 1));
    EXPECT_EQ(reports_matching({{"type", "hash"}}).size(), hashes + 1);
    EXPECT_EQ(reports_matching({{"type", "hash"}}).back()["href"], origin() + "/#/todohome");

    // Chat: the window comes forward and the page's opener runs.
    hide_window();
    ASSERT_TRUE(host->click(item, entry_id(kLabels[7])));
    EXPECT_TRUE(window_in_front());
    EXPECT_TRUE(wait_for_report({{"type", "chat"}}));

    // Reload: a new load of the page while the window stays hidden.
    hide_window();
    const std::size_t loads = reports_matching({{"type", "load"}}).size();
    const int gets = count_requests("/");
    ASSERT_TRUE(host->click(item, entry_id(kLabels[10])));
    ASSERT_TRUE(wait_for_report_count({{"type", "load"}}, loads + 1));
    EXPECT_EQ(count_requests("/"), gets + 1);
    auto after = window_info(*desktop, window_id);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->viewable);

    // Quit ends the process with status 0.
    ASSERT_TRUE(host->click(item, entry_id(kLabels[12])));
    EXPECT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
}

TEST_F(Tray, CountsFromThePageShowInTheLabels) {
    // The page reports counts when it loads and clears them when it moves to a section.
    service->set_page("/", scripted_page(R"(
        var emit = function (counts) { window.__DORVAN_SHELL__.event.emit('dorvan-stats', counts); };
        emit({bell: 250, todo: 3, other: 1});
        addEventListener('hashchange', function () { emit({bell: 0, todo: 0}); });
    )"));
    ASSERT_NO_FATAL_FAILURE(start_with_tray());
    auto labels_become = [&](const std::string& bell, const std::string& todo) {
        return wait_until(
            [&] {
                auto entries = host->menu(item);
                return entries && entries->size() == kLabels.size() &&
                       (*entries)[8].label == bell && (*entries)[5].label == todo;
            },
            kStepTimeout);
    };
    EXPECT_TRUE(labels_become(kLabels[8] + " (250)", kLabels[5] + " \xE2\x80\xA2 bug\xC3\xBCn 3"));
    ASSERT_TRUE(host->click(item, entry_id(kLabels[2])));
    EXPECT_TRUE(labels_become(kLabels[8], kLabels[5]));
}

TEST_F(Tray, FailedSetupLeavesNoTrayItem) {
    auto process = launch({"DORVAN_TEST_FAULT=setup"});
    ASSERT_TRUE(process);
    EXPECT_EQ(process->wait_exit(kStartTimeout), 101);
    EXPECT_TRUE(host->registered().empty());
    EXPECT_EQ(host->log(), "ready\n");
}

std::size_t lines_with(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) n += line.find(what) != std::string::npos;
    return n;
}

// The runtime folder cannot be written: the program starts all the same, with the tray's image
// in a private folder of its cache folder, which goes at exit; the log says where, once.
TEST_F(Tray, AReadOnlyRuntimeFolderPutsTheIconInTheCacheFolder) {
    ReadOnlyFolder runtime(desktop->home() / ".runtime");
    if (!runtime.error().empty()) {
        GTEST_SKIP() << "cannot make the runtime folder read-only (" << runtime.error()
                     << "); needs CAP_SYS_ADMIN";
    }
    service->set_page("/", scripted_page(""));
    ASSERT_NO_FATAL_FAILURE(start_with_tray({kSettingsInMemory}));
    EXPECT_TRUE(main_window([](const WindowInfo& w) { return w.viewable; }));

    const std::filesystem::path folder = unquoted(host->item_property(item, "IconThemePath"));
    const std::string name = unquoted(host->item_property(item, "IconName"));
    EXPECT_EQ(folder.parent_path(), desktop->home() / ".cache/com.dorvan.desktop");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream png(folder / (name + ".png"), std::ios::binary);
    std::string header(8, '\0');
    ASSERT_TRUE(png.read(header.data(), header.size())) << folder / (name + ".png");
    EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");

    const std::string err = app->stderr_text();
    EXPECT_EQ(lines_with(err, "tray icon"), 1u) << err;
    EXPECT_EQ(lines_with(err, "the tray icon's image is in " + folder.string() + " instead"), 1u)
        << err;

    ASSERT_TRUE(host->click(item, entry_id(kLabels[12])));
    EXPECT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Neither the runtime folder nor the cache folder can be written: the tray shows the
// application's icon from the icon theme.
TEST_F(Tray, WithoutAWritableFolderTheIconComesFromTheIconTheme) {
    ReadOnlyFolder runtime(desktop->home() / ".runtime");
    ReadOnlyFolder cache(desktop->home() / ".cache");
    if (!runtime.error().empty() || !cache.error().empty()) {
        GTEST_SKIP() << "cannot make the runtime and cache folders read-only (" << runtime.error()
                     << cache.error() << "); needs CAP_SYS_ADMIN";
    }
    service->set_page("/", scripted_page(""));
    ASSERT_NO_FATAL_FAILURE(start_with_tray({kSettingsInMemory}));
    EXPECT_TRUE(main_window([](const WindowInfo& w) { return w.viewable; }));

    EXPECT_EQ(host->item_property(item, "IconName"), "'com.dorvan.desktop'");
    EXPECT_EQ(host->item_property(item, "IconThemePath"), "''");
    const std::string err = app->stderr_text();
    EXPECT_EQ(lines_with(err, "tray icon"), 1u) << err;
    EXPECT_EQ(lines_with(err, "the tray shows the icon theme's com.dorvan.desktop instead"), 1u)
        << err;
}

}  // namespace
}  // namespace dorvan::test
