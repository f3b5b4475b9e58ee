#include "bridge/downloads_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace dorvan {
namespace {

namespace fs = std::filesystem;

class DownloadsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "downloads-folder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override { fs::remove_all(home_); }

    std::optional<fs::path> folder_for(std::map<std::string, std::string> variables) {
        return downloads_folder([&](const char* name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    }

    void write_user_dirs(const fs::path& config, const std::string& text) {
        fs::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << text;
    }

    fs::path home_;
};

TEST_F(DownloadsFolder, FromHome) {
    EXPECT_EQ(folder_for({}), std::nullopt);
    EXPECT_EQ(folder_for({{"HOME", "/home/\xFFu"}}), std::nullopt);
    EXPECT_EQ(folder_for({{"HOME", ""}}), fs::path("Downloads"));
    EXPECT_EQ(folder_for({{"HOME", home_.string()}}), home_ / "Downloads");
    EXPECT_EQ(folder_for({{"HOME", home_.string() + "/"}}), home_ / "Downloads");
}

TEST_F(DownloadsFolder, FromUserDirs) {
    const fs::path fallback = home_ / "Downloads";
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
        // Forms the tools never write, and HOME itself, which means "not set".
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"~/dl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"dl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOMEdl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=$HOME/dl\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"$HOME/dl\n", fallback},
        {"XDG_DOWNLOAD_DIRS=\"$HOME/dl\"\n", fallback},
        {"XDG_DOWNLOAD_DIR=\"/srv/\xFF\"\n", fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        write_user_dirs(home_ / ".config", c.text);
        EXPECT_EQ(folder_for({{"HOME", home_.string()}}), c.expected) << c.text;
    }
}

TEST_F(DownloadsFolder, UserDirsUnderXdgConfigHome) {
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/default\"\n");
    write_user_dirs(home_ / "elsewhere", "XDG_DOWNLOAD_DIR=\"$HOME/moved\"\n");
    EXPECT_EQ(
        folder_for({{"HOME", home_.string()}, {"XDG_CONFIG_HOME", (home_ / "elsewhere").string()}}),
        home_ / "moved");
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    EXPECT_EQ(folder_for({{"HOME", home_.string()}, {"XDG_CONFIG_HOME", "elsewhere"}}),
              home_ / "default");
    EXPECT_EQ(folder_for({{"HOME", ""}, {"XDG_CONFIG_HOME", (home_ / "elsewhere").string()}}),
              fs::path("Downloads"));
}

}  // namespace
}  // namespace dorvan
