// The settings file: how its text reads and is written back, and the file itself on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "config/settings_store.hpp"
#include "recorded_log.hpp"
#include "temporary_folder.hpp"
#include "webshell/common/zoom_steps.hpp"

namespace dorvan {
namespace {

namespace fs = std::filesystem;

// Separates two kinds of failure: nullopt means the text is no key file at all, while a value that
// is not understood still gives a result and is named in invalid_keys.
std::optional<SettingsRead> read_text(const std::string& text) {
    auto file = parse_key_file(text);
    if (!file) return std::nullopt;
    return settings_from(*file);
}

TEST(SettingsText, ReadsValuesAndGivesDefaultsForWhatIsMissingOrNotUnderstood) {
    const Settings defaults;
    const struct {
        std::string text;
        // Filled by position: start at login, colour scheme, zoom level. An empty {} for the
        // scheme is its zero value, so these cases hold only while that value is also the default.
        Settings expected;
        // Compared as a vector, so the order of the reported keys counts too.
        std::vector<std::string> invalid;
    } cases[] = {
        {"", defaults, {}},
        {"# nothing yet\n\n[settings]\n", defaults, {}},
        {"[settings]\nstart-at-login=true\ncolor-scheme=dark\nzoom-level=1.25\n",
         {true, ColorScheme::Dark, 1.25},
         {}},
        // GLib's spellings: blanks around "=", CRLF, "1"/"0", comments and other groups.
        {"# mine\r\n[other]\r\nzoom-level=2\r\n[settings]\r\n  start-at-login = 1 \r\n"
         "color-scheme=light\r\nzoom-level=0.67\r\n",
         {true, ColorScheme::Light, 0.67},
         {}},
        {"[settings]\nstart-at-login=0\ncolor-scheme=system\n", defaults, {}},
        // The last entry wins, across sections of the group.
        {"[settings]\nzoom-level=2\n[x]\n[settings]\nzoom-level=3\n", {false, {}, 3}, {}},
        // A level beyond the zoom steps is kept; the window clamps it.
        {"[settings]\nzoom-level=7.5\n", {false, {}, 7.5}, {}},
        {"[settings]\nzoom-level=0.1\n", {false, {}, 0.1}, {}},
        // Values not understood give their key's default.
        {"[settings]\ncolor-scheme=purple\nzoom-level=2\n", {false, {}, 2}, {"color-scheme"}},
        {"[settings]\nstart-at-login=yes\ncolor-scheme=Dark\nzoom-level=abc\n",
         defaults,
         {"start-at-login", "color-scheme", "zoom-level"}},
        {"[settings]\nstart-at-login=TRUE\n", defaults, {"start-at-login"}},
        {"[settings]\nstart-at-login=\n", defaults, {"start-at-login"}},
        {"[settings]\nzoom-level=\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=0\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=-1.5\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=nan\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=inf\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=1e400\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=1,5\n", defaults, {"zoom-level"}},
        {"[settings]\nzoom-level=1.5x\n", defaults, {"zoom-level"}},
        // A key with a locale is another key.
        {"[settings]\ncolor-scheme[tr]=dark\n", defaults, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_text(c.text);
        // Stops the test here, since the next lines dereference the optional.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->settings, c.expected);
        EXPECT_EQ(read->invalid_keys, c.invalid);
    }
}

TEST(SettingsText, GarbageIsNoKeyFile) {
    // The two texts that contain NUL bytes are given their length, because a std::string made from
    // a bare literal ends at the first NUL. The second is a good file but for its last byte, so
    // that NUL alone must get it refused. In the third, C3 opens a two-byte UTF-8 sequence that 28
    // cannot continue.
    for (const std::string& text : {
             std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
             std::string("[settings]\nzoom-level=1.5\n\0", 27),
             std::string("[settings]\ncolor-scheme=\xC3\x28\n"),
             std::string("zoom-level=1.5\n[settings]\n"),
             std::string("[settings\nzoom-level=1.5\n"),
             std::string("[]\n"),
             std::string("[a]b]\n"),
             std::string("[set\x01tings]\n"),
             std::string("[settings]\njust some words\n"),
             std::string("[settings]\n=1.5\n"),
             std::string("[settings] # note\n"),
             std::string("[settings]\nzoom]level=1.5\n"),
             std::string("[settings]\nzoom-level[t r]=1.5\n"),
             // GLib takes no other encoding.
             std::string("[settings]\nEncoding=ISO-8859-9\n"),
         }) {
        EXPECT_FALSE(parse_key_file(text)) << testing::PrintToString(text);
    }
}

TEST(SettingsText, AChangeRewritesItsKeyAndKeepsEverythingElse) {
    // All three settings differ from their defaults, yet each case names one key: had put_setting
    // written another one as well, it would show in the expected text.
    Settings changed;
    changed.start_at_login = true;
    changed.color_scheme = ColorScheme::Dark;
    changed.zoom_level = 1.1;
    const struct {
        std::string text;
        SettingKey key;
        std::string expected;
    } cases[] = {
        {"", SettingKey::ZoomLevel, "[settings]\nzoom-level=1.1\n"},
        {"# mine\n[other]\na = b\n", SettingKey::ColorScheme,
         "# mine\n[other]\na = b\n\n[settings]\ncolor-scheme=dark\n"},
        // In place, unknown keys and groups and the comments as they were.
        {"[settings]\n# why\n  zoom-level = 2\nfuture=x\n\n[next]\ny=z\n", SettingKey::ZoomLevel,
         "[settings]\n# why\nzoom-level=1.1\nfuture=x\n\n[next]\ny=z\n"},
        // A new key after the group's last entry, before the blank line that ends it.
        {"[settings]\nfuture=x\n\n[next]\ny=z\n", SettingKey::StartAtLogin,
         "[settings]\nfuture=x\nstart-at-login=true\n\n[next]\ny=z\n"},
        {"[settings]\n[next]\n", SettingKey::StartAtLogin,
         "[settings]\nstart-at-login=true\n[next]\n"},
        // Every entry of the key, whichever would win.
        {"[settings]\ncolor-scheme=light\n[x]\ncolor-scheme=keep\n[settings]\ncolor-scheme="
         "purple\n",
         SettingKey::ColorScheme,
         "[settings]\ncolor-scheme=dark\n[x]\ncolor-scheme=keep\n[settings]\ncolor-scheme=dark\n"},
        {"[settings]\r\ncolor-scheme[tr]=açık\r\n", SettingKey::ColorScheme,
         "[settings]\ncolor-scheme[tr]=açık\ncolor-scheme=dark\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto file = parse_key_file(c.text);
        ASSERT_TRUE(file);
        // Only the entry written is normalised: "  zoom-level = 2" becomes "zoom-level=1.1", while
        // "a = b" in another group keeps its blanks. A group that has to be added is set off by a
        // blank line, except in an empty text. Line ends come out as LF even where CRLF was read.
        put_setting(*file, c.key, changed);
        const std::string written = key_file_text(*file);
        EXPECT_EQ(written, c.expected);
        auto read = read_text(written);
        ASSERT_TRUE(read);
        // Holds for the text with "purple" only because each entry of the key in the group was
        // replaced.
        EXPECT_TRUE(read->invalid_keys.empty());
    }
}

TEST(SettingsText, EveryZoomStepReadsBackAsWritten) {
    // Runs over the window's own table of steps, so a step added there is covered here without a
    // change.
    for (double level : webshell::kZoomLevels) {
        Settings settings;
        settings.zoom_level = level;
        KeyFile file;
        put_setting(file, SettingKey::ZoomLevel, settings);
        auto read = read_text(key_file_text(file));
        ASSERT_TRUE(read);
        // Exact equality on purpose: a level such as 1.1 has no exact binary form, so the text
        // must carry enough digits to read back as the same double.
        EXPECT_EQ(read->settings.zoom_level, level) << key_file_text(file);
    }
    // The default level is written too when it is put explicitly, and as "1", without a decimal
    // point.
    Settings one;
    KeyFile file;
    put_setting(file, SettingKey::ZoomLevel, one);
    EXPECT_EQ(key_file_text(file), "[settings]\nzoom-level=1\n");
}

// Gives each test its own folder and a settings path two folders below it that do not exist yet,
// so the store has to make them itself. write and contents go to the disk directly, playing
// another program and checking bytes without the store's own reader.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = test::make_temporary_folder("settings");
        ASSERT_TRUE(made);
        root_ = *made;
        path_ = root_ / "config" / "com.dorvan.desktop" / "settings.ini";
    }
    // Runs even when an assertion stopped the test early, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(root_); }

    // Replaces the whole file. Binary mode keeps the bytes as given, and the unnamed stream closes
    // at the end of the statement, so a store opened next sees all of them.
    void write(const std::string& bytes) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    // nullopt when the file cannot be opened, so a missing file is not mistaken for an empty one.
    static std::optional<std::string> contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The suffix follows the full name, settings.ini.broken, and does not replace the extension.
    fs::path broken() const { return fs::path(path_.string() + ".broken"); }
    // Names only, sorted because directory_iterator gives no fixed order. Comparing the full list
    // also shows any helper file a write left behind.
    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
            found.push_back(entry.path().filename());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path root_;
    fs::path path_;
};

TEST_F(SettingsFile, NoFileGivesTheDefaultsAndTheFirstChangeWritesOne) {
    test::RecordedLog log;
    SettingsStore store(path_);
    store.report_read_problems();
    EXPECT_EQ(store.current(), Settings{});
    // An unchanged value writes nothing.
    EXPECT_FALSE(store.set_zoom_level(1.0));
    // Neither opening the store, reporting, nor setting the value already held may create the
    // folder.
    EXPECT_FALSE(fs::exists(path_.parent_path()));

    // The setters return something that tests true on failure, so EXPECT_FALSE here means the
    // write succeeded.
    EXPECT_FALSE(store.set_zoom_level(1.5));
    EXPECT_EQ(contents(path_), "[settings]\nzoom-level=1.5\n");
    EXPECT_EQ(store.current().zoom_level, 1.5);
    struct stat folder {};
    ASSERT_EQ(::stat(path_.parent_path().c_str(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions: the folder the store made is
    // open to its owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"settings.ini"});
    EXPECT_TRUE(log.lines().empty());

    // 0 is refused with an error. The second store reads the disk afresh and shows that the
    // earlier 1.5 is still there.
    EXPECT_TRUE(store.set_zoom_level(0));
    EXPECT_EQ(SettingsStore(path_).current().zoom_level, 1.5);
}

TEST_F(SettingsFile, AnUnreadableFileIsWarnedOnceAndKeptAsideAtTheFirstChange) {
    const struct {
        const char* name;
        std::function<void()> make;
        // nullopt for the folder case, where there are no bytes to compare and only the kind of
        // the entry is checked.
        std::optional<std::string> kept;  // the bytes .broken holds
    } cases[] = {
        {"garbage", [this] { write(std::string("\0\xff[settings\nzoom", 16)); },
         std::string("\0\xff[settings\nzoom", 16)},
        {"too large",
         [this] {
             // The comment alone has as many x's as the limit, so the whole text exceeds it.
             // Otherwise the text is well formed: size alone makes it unreadable, and its
             // zoom-level=2 must not show in current().
             write("[settings]\n# " + std::string(kSettingsFileLimit, 'x') + "\nzoom-level=2\n");
         },
         "[settings]\n# " + std::string(kSettingsFileLimit, 'x') + "\nzoom-level=2\n"},
        {"a folder", [this] { fs::create_directories(path_); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left both settings.ini and its .broken neighbour; without this, the
        // folder case could not make a folder at a path a file still holds.
        fs::remove_all(root_);
        c.make();
        test::RecordedLog log;
        SettingsStore store(path_);
        store.report_read_problems();
        // The second call must add nothing, which the count of one line below confirms.
        store.report_read_problems();
        EXPECT_EQ(store.current(), Settings{});
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(
            lines[0].starts_with("W the settings file " + path_.string() + " cannot be read"))
            << lines[0];
        // Nothing moves until a setting changes.
        EXPECT_FALSE(fs::exists(broken()));

        ASSERT_FALSE(store.set_color_scheme(ColorScheme::Dark));
        // The new file starts from nothing: it holds the one key just set and no part of the
        // unreadable content.
        EXPECT_EQ(contents(path_), "[settings]\ncolor-scheme=dark\n");
        if (c.kept) {
            EXPECT_EQ(contents(broken()), *c.kept);
        } else {
            EXPECT_TRUE(fs::is_directory(broken()));
        }
        // Later writes leave it alone.
        ASSERT_FALSE(store.set_zoom_level(2));
        // The file is now the store's own and readable, so this write adds to it and .broken keeps
        // the first content.
        EXPECT_EQ(contents(path_), "[settings]\ncolor-scheme=dark\nzoom-level=2\n");
        if (c.kept) {
            EXPECT_EQ(contents(broken()), *c.kept);
        }
        const auto later = log.lines();
        // Counts warnings alone, since lines of other levels may have joined the log when the file
        // was set aside.
        EXPECT_EQ(std::count_if(later.begin(), later.end(),
                                [](const std::string& line) { return line.starts_with("W "); }),
                  1)
            << testing::PrintToString(later);
    }
}

TEST_F(SettingsFile, WritesKeepWhatOthersWroteAndEveryChangeOfTheRun) {
    write("[settings]\ncolor-scheme=purple\nfuture=1\n\n[other]\nk=v\n");
    test::RecordedLog log;
    SettingsStore store(path_);
    store.report_read_problems();
    // Compares the whole log: one line that names color-scheme. The unknown key "future" is not
    // reported.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"W the settings file " + path_.string() +
                                                    " holds values not understood, whose "
                                                    "defaults hold: color-scheme"});

    // A value not understood stays in the file until this run sets that key.
    ASSERT_FALSE(store.set_zoom_level(1.25));
    EXPECT_EQ(contents(path_),
              "[settings]\ncolor-scheme=purple\nfuture=1\nzoom-level=1.25\n\n[other]\nk=v\n");

    // Someone else writes meanwhile: the next write starts from their file.
    write("[settings]\nstart-at-login=false\n[late]\nx=y\n");
    ASSERT_FALSE(store.set_start_at_login(true));
    // zoom-level=1.25 comes back although the other writer's file lacks it, because this run had
    // set it. color-scheme does not, as this run never set it, and "future" stays gone because the
    // newer file dropped it.
    EXPECT_EQ(contents(path_), "[settings]\nstart-at-login=true\nzoom-level=1.25\n[late]\nx=y\n");
    // No .broken appears: a file with a value not understood still parses and is not set aside.
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"settings.ini"});
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenLeavesTheValueForThisRun) {
    // The folder of the file is taken by a file.
    fs::create_directories(root_ / "config");
    // A regular file where the folder should be makes the write fail whatever the user's rights,
    // which permission bits would not do for root.
    std::ofstream(path_.parent_path()) << "not a folder";
    SettingsStore store(path_);
    EXPECT_TRUE(store.set_zoom_level(2.0));
    // The error concerns the file only; the new value holds in memory all the same.
    EXPECT_EQ(store.current().zoom_level, 2.0);
    // Without a folder at all (no HOME), likewise, and quietly.
    SettingsStore memory_only(std::nullopt);
    // With no path there is nothing to write, so this counts as success, unlike the failed write
    // above.
    EXPECT_FALSE(memory_only.set_color_scheme(ColorScheme::Light));
    EXPECT_EQ(memory_only.current().color_scheme, ColorScheme::Light);
}

TEST(SettingsFilePath, FollowsTheXdgConfigFolder) {
    const struct {
        std::optional<std::string> home;
        std::optional<std::string> config;
        std::optional<fs::path> expected;
    } cases[] = {
        {"/home/ayse", std::nullopt, "/home/ayse/.config/com.dorvan.desktop/settings.ini"},
        {"/home/ayse", "/srv/conf", "/srv/conf/com.dorvan.desktop/settings.ini"},
        {"/home/ayse", "relative", "/home/ayse/.config/com.dorvan.desktop/settings.ini"},
        {std::nullopt, "/srv/conf", "/srv/conf/com.dorvan.desktop/settings.ini"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"relative", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The lookup is passed in, so the test leaves the process environment alone. It answers
        // with the config value for any name but HOME. A relative config folder is passed over for
        // HOME/.config, an absolute one is enough without HOME, and an empty or relative HOME
        // gives no path.
        auto path = settings_file_path([&](const char* name) -> std::optional<std::string> {
            return std::string(name) == "HOME" ? c.home : c.config;
        });
        EXPECT_EQ(path, c.expected) << c.home.value_or("-") << " " << c.config.value_or("-");
    }
}

TEST(ZoomSteps, AWindowOpensAtAKeptLevelWithinTheStepsRange) {
    const struct {
        double wished;
        double opened;
    } cases[] = {
        {1.0, 1.0},
        {1.1, 1.1},
        {1.05, 1.05},
        {0.1, 0.3},
        {7.5, 5.0},
        {0.0, 1.0},
        {-2, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const auto& c : cases) {
        // Finite positive levels are clamped, 0.1 to 0.3 and 7.5 to 5.0, and 1.05 is not rounded
        // to a step. Zero, negative, NaN and infinite levels count as no level and give 1.0: -2
        // does not become 0.3, nor infinity 5.0.
        EXPECT_EQ(webshell::opening_zoom_level(c.wished), c.opened) << c.wished;
    }
    // From a level between steps, the keys go to the neighbouring steps.
    EXPECT_EQ(webshell::stepped_zoom_level(1.05, +1), 1.1);
    EXPECT_EQ(webshell::stepped_zoom_level(1.05, -1), 1.0);
    // At either end of the range a further step stays put.
    EXPECT_EQ(webshell::stepped_zoom_level(5.0, +1), 5.0);
    EXPECT_EQ(webshell::stepped_zoom_level(0.3, -1), 0.3);
    // Direction 0 is the reset: from 2.5 straight to 1.0.
    EXPECT_EQ(webshell::stepped_zoom_level(2.5, 0), 1.0);
}

}  // namespace
}  // namespace dorvan
