// The settings file as a user meets it: the zoom kept for the next start, and a file that
// cannot be read.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using SettingsFile = AppSession;

// The page's CSS width when it has loaded, and after each resize (a zoom is one).
Page width_page() {
    return scripted_page(R"(
        addEventListener('load', () => dorvanReport({type: 'width', at: 'load', width: innerWidth}));
        addEventListener('resize', () => dorvanReport({type: 'width', at: 'resize', width: innerWidth}));
    )");
}

std::optional<std::string> contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::filesystem::path settings_path(const Desktop& desktop) {
    return desktop.home() / ".config" / "com.dorvan.desktop" / "settings.ini";
}

TEST_F(SettingsFile, TheZoomIsKeptForTheNextStart) {
    service->set_page("/", width_page());
    start_app();
    ASSERT_TRUE(wait_for_report({{"type", "width"}, {"at", "load"}, {"width", 1440}}));
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+plus"));
    ASSERT_TRUE(wait_for_report({{"type", "width"}, {"at", "resize"}, {"width", 1309}}));
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+q"));
    ASSERT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
    EXPECT_EQ(contents(settings_path(*desktop)), "[settings]\nzoom-level=1.1\n");

    // The page of the next start loads at that zoom.
    start_app();
    ASSERT_TRUE(wait_for_report_count({{"type", "width"}, {"at", "load"}}, 2, kStartTimeout));
    EXPECT_EQ(reports_matching({{"type", "width"}, {"at", "load"}})[1]["width"], 1309);
}

TEST_F(SettingsFile, AnUnreadableFileGivesTheDefaultsOnceWarnedAndIsKeptAside) {
    // Not a key file, though it names a zoom.
    const std::string garbage("\x89PNG\0\x01[settings\nzoom-level=2.5\n", 31);
    const auto path = settings_path(*desktop);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << garbage;

    service->set_page("/", width_page());
    start_app();
    ASSERT_TRUE(wait_for_report({{"type", "width"}, {"at", "load"}}));
    EXPECT_EQ(reports_matching({{"type", "width"}, {"at", "load"}})[0]["width"], 1440);
    // Kept as it is until a setting changes.
    EXPECT_EQ(contents(path), garbage);

    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+plus"));
    ASSERT_TRUE(wait_for_report({{"type", "width"}, {"at", "resize"}, {"width", 1309}}));
    const std::string written = "[settings]\nzoom-level=1.1\n";
    EXPECT_TRUE(wait_until([&] { return contents(path) == written; }, kStepTimeout))
        << contents(path).value_or("(none)");
    EXPECT_EQ(contents(path.string() + ".broken"), garbage);

    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+q"));
    ASSERT_EQ(app->wait_exit(kStepTimeout), 0);
    const std::string err = app->stderr_text();
    EXPECT_EQ(count(err, "dorvan-WARNING"), 1u) << err;
    EXPECT_EQ(count(err, "settings.ini cannot be read (not a key file)"), 1u) << err;
}

}  // namespace
}  // namespace dorvan::test
