// The macOS Info.plist configured into the build tree names the bundle the way the desktop entry
// and the program do.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// A file that can't be opened gives an empty string, not an error, so the caller has to check for
// emptiness.
std::string read_text(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MacInfoPlist, NamesTheBundleItsVersionAndIcon) {
    const std::string plist = read_text(DORVAN_INFO_PLIST);
    ASSERT_FALSE(plist.empty());
    EXPECT_EQ(plist.find('@'), std::string::npos) << "an unreplaced template variable is left";
    // Each value carries its own tags because LSUIElement is a boolean element, not a string.
    const struct {
        const char* key;
        const char* value;
    } entries[] = {
        {"CFBundleIdentifier", "<string>com.dorvan.desktop</string>"},
        {"CFBundleName", "<string>Dorvan Desktop</string>"},
        {"CFBundleShortVersionString", "<string>" DORVAN_PROJECT_VERSION "</string>"},
        {"CFBundleIconFile", "<string>icon.icns</string>"},
        {"LSUIElement", "<false/>"},
    };
    for (const auto& entry : entries) {
        // Only whitespace, line breaks included, may stand between a key and its value, so the
        // right value under another key does not pass.
        const std::regex pair("<key>" + std::string(entry.key) + "</key>\\s*" + entry.value);
        EXPECT_TRUE(std::regex_search(plist, pair)) << entry.key << " is not " << entry.value;
    }
}

}  // namespace
