/*
 * Checks which folder downloads_folder picks from HOME, XDG_CONFIG_HOME and the text of a
 * user-dirs.dirs file. A test builds its files and symbolic links inside a temporary folder, then
 * calls folder_for, which answers variable lookups from a map instead of the process environment.
 * The results fall into three groups: the folder named by the file, Downloads under HOME when that
 * entry is unusable or absent, and no folder at all. Only the last test uses the call without
 * arguments, so it has to set the real variables and put them back.
 */
#include "saving/downloads_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string_view>
#include <utility>
#include <vector>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "temporary_folder.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

namespace fs = std::filesystem;

class DownloadsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = test::make_temporary_folder("downloads-folder");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // home_.
        ASSERT_TRUE(made);
        home_ = *made;
    }
    // remove_all deletes symbolic links without following them, so the links back to home_ that
    // some tests create cannot make it loop.
    void TearDown() override { fs::remove_all(home_); }

    // A name missing from the map reads as unset, which differs from a name mapped to "". The
    // lookup refers to the local map, so it is valid only during this call.
    std::optional<fs::path> folder_for(std::map<std::string, std::string> variables) {
        return downloads_folder([&](const char* name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    }

    void write_user_dirs(const fs::path& config, const std::string& text) {
        fs::create_directories(config);
        // Opening the stream truncates the file, so each table row replaces the one before. The
        // temporary stream is closed at the end of the statement, so the text is on disk before
        // folder_for reads it.
        std::ofstream(config / "user-dirs.dirs") << text;
    }

    fs::path home_;
};

TEST_F(DownloadsFolder, FromHome) {
    EXPECT_EQ(folder_for({}), std::nullopt);
    // A HOME with a byte that is not valid UTF-8 counts the same as no HOME, while the empty HOME
    // below still gives a relative folder.
    EXPECT_EQ(folder_for({{"HOME", "/home/\xFFu"}}), std::nullopt);
    EXPECT_EQ(folder_for({{"HOME", ""}}), fs::path("Downloads"));
    EXPECT_EQ(folder_for({{"HOME", home_.string()}}), home_ / "Downloads");
    EXPECT_EQ(folder_for({{"HOME", home_.string() + "/"}}), home_ / "Downloads");
}

TEST_F(DownloadsFolder, FromUserDirs) {
    const fs::path fallback = home_ / "Downloads";
    // Each row is the whole text of a file and the folder it must lead to. A later assignment wins
    // even when it is unusable: "$HOME/dl" followed by "$HOME/." gives the fallback, not dl. The
    // row with a NUL byte passes its length, 30, because a string built from the bare literal
    // would stop at the NUL after 26 characters.
    const struct {
        std::string text;
        fs::path expected;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/\xC4\xB0ndirilenler\"\n", home_ / "\xC4\xB0ndirilenler"},
        {"XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", "/srv/dl"},
        {"XDG_DOWNLOAD_DIR=\"/srv/dl/\"\n", "/srv/dl"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n  XDG_DOWNLOAD_DIR = \"$HOME/a b\"\n",
         home_ / "a b"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/q\\\"x\\\\y\"\n", home_ / "q\"x\\y"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n", home_ / "two"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/dl\"\r\n", home_ / "dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/.dl\"\n", home_ / ".dl"},
        // Forms the tools never write, and HOME itself, which means "not set".
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/.\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/./\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME//.//\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/not-there/..\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"" + home_.string() + "/.\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DOWNLOAD_DIR=\"$HOME/.\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"~/dl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"dl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOMEdl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=$HOME/dl\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/dl\n", fallback},
        {"XDG_DOWNLOAD_DIRS=\"$HOME/dl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"/srv/\xFF\"\n", fallback},
        {std::string("XDG_DOWNLOAD_DIR=\"$HOME/dl\0x\"\n", 30), fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        write_user_dirs(home_ / ".config", c.text);
        // XDG_CONFIG_HOME stays unset here, so the file is looked up in .config under HOME. Paths
        // compare by element and a trailing slash adds an empty one, so "/srv/dl/" matches
        // "/srv/dl" only if the slash was dropped.
        EXPECT_EQ(folder_for({{"HOME", home_.string()}}), c.expected) << c.text;
    }
}

TEST_F(DownloadsFolder, UserDirsUnderXdgConfigHome) {
    // The two files name different folders, so the result shows which one was read.
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/default\"\n");
    write_user_dirs(home_ / "elsewhere", "XDG_DOWNLOAD_DIR=\"$HOME/moved\"\n");
    EXPECT_EQ(
        folder_for({{"HOME", home_.string()}, {"XDG_CONFIG_HOME", (home_ / "elsewhere").string()}}),
        home_ / "moved");
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    EXPECT_EQ(folder_for({{"HOME", home_.string()}, {"XDG_CONFIG_HOME", "elsewhere"}}),
              home_ / "default");
    // With an empty HOME the entry "$HOME/moved" is not used, although its file can be found.
    EXPECT_EQ(folder_for({{"HOME", ""}, {"XDG_CONFIG_HOME", (home_ / "elsewhere").string()}}),
              fs::path("Downloads"));
}

// A folder that is HOME by identity: a symbolic link to it, or HOME reached through one.
TEST_F(DownloadsFolder, NeverHomeItself) {
    const fs::path fallback = home_ / "Downloads";
    fs::create_directory(home_ / "real");
    fs::create_directory_symlink(home_ / "real", home_ / "to-real");
    fs::create_directory_symlink(home_, home_ / "to-home");
    fs::create_directory_symlink(home_, home_ / "to-home-2");
    // The same folder as home_ under a different text, so comparing strings alone would not notice
    // that they match.
    const std::string linked_home = (home_ / "to-home-2").string();
    // Expected paths keep the spelling of HOME that was passed in: with linked_home the fallback
    // is to-home-2/Downloads, not the resolved folder. A link to some other folder, such as
    // to-real, is accepted and also returned unresolved.
    const struct {
        std::string home;
        std::string text;
        fs::path expected;
    } cases[] = {
        {home_.string(), "XDG_DOWNLOAD_DIR=\"$HOME/to-home\"\n", fallback},
        {home_.string(), "XDG_DOWNLOAD_DIR=\"$HOME/to-home/\"\n", fallback},
        {home_.string(), "XDG_DOWNLOAD_DIR=\"$HOME/real/..\"\n", fallback},
        {home_.string(), "XDG_DOWNLOAD_DIR=\"$HOME/to-real\"\n", home_ / "to-real"},
        {home_.string(), "XDG_DOWNLOAD_DIR=\"$HOME/real\"\n", home_ / "real"},
        {linked_home, "XDG_DOWNLOAD_DIR=\"" + home_.string() + "\"\n",
         fs::path(linked_home) / "Downloads"},
        {linked_home, "XDG_DOWNLOAD_DIR=\"$HOME/real\"\n", fs::path(linked_home) / "real"},
        // HOME by its text although neither exists.
        {"/no/such/home", "XDG_DOWNLOAD_DIR=\"/no/such/home/.\"\n", "/no/such/home/Downloads"},
        {"/no/such/home", "XDG_DOWNLOAD_DIR=\"$HOME/gone/..\"\n", "/no/such/home/Downloads"},
    };
    // The file sits at a fixed place given by XDG_CONFIG_HOME because HOME changes from row to
    // row, and /no/such/home could not hold one.
    const fs::path config = home_ / "config";
    for (const auto& c : cases) {
        write_user_dirs(config, c.text);
        EXPECT_EQ(folder_for({{"HOME", c.home}, {"XDG_CONFIG_HOME", config.string()}}), c.expected)
            << c.home << " " << c.text;
    }
}

// Then there is nowhere safe to save, and the user is told why.
TEST_F(DownloadsFolder, NoneWhenDownloadsIsHomeItself) {
    // The fallback now leads back to HOME too, so neither the default nor the entry written below
    // leaves a usable folder.
    fs::create_directory_symlink(home_, home_ / "Downloads");
    EXPECT_EQ(folder_for({{"HOME", home_.string()}}), std::nullopt);
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/.\"\n");
    EXPECT_EQ(folder_for({{"HOME", home_.string()}}), std::nullopt);

    std::vector<std::string> warnings;
    // The sink is set after the two calls above, so only the warning from the call that reads the
    // process environment is collected.
    webshell::log::set_sink([&](webshell::log::Level level, std::string_view message) {
        if (level == webshell::log::Level::Warning) warnings.emplace_back(message);
    });
    // The process environment, as it is read in the running program; put back afterwards.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* value = ::getenv(name);
        // The value is copied because setenv may invalidate the pointer from getenv. An empty
        // optional marks a variable that was unset, so that it is removed again later rather than
        // set to "".
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    const auto folder = downloads_folder();
    for (const auto& [name, value] : saved) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // The sink refers to the local warnings, so it is replaced before they go away. The checks
    // come after this and after the variables are restored, since a failed ASSERT returns from the
    // test at once.
    webshell::log::set_sink({});

    EXPECT_EQ(folder, std::nullopt);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "there is no Downloads folder to save into: " +
                               (home_ / "Downloads").string() + " is the home folder itself");
}

}  // namespace
}  // namespace dorvan
