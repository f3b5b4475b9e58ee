// What a killed run left half written goes at the next start; nothing else does.
#include "saving/stale_temporaries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace dorvan {
namespace {

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyOldRegularFilesOfTheProgramsOwnPrefixesGo) {
    const fs::path root = fs::path(::testing::TempDir()) / "stale-temporaries";
    fs::remove_all(root);
    const fs::path folder = root / "Downloads";
    fs::create_directories(folder);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto file = [&](const fs::path& path, bool stale) {
        std::ofstream(path) << "veri";
        if (stale) fs::last_write_time(path, old);
    };
    file(folder / ".dorvan-indirme-a1B2c3", true);
    file(folder / ".dorvan-indirme-a1B2c3.wkdownload", true);
    file(folder / ".dorvan-kayit-0123.tmp", true);
    // Still being written, perhaps by a run on another machine.
    file(folder / ".dorvan-indirme-yeni", false);
    // Not ours, however old or alike.
    file(folder / "rapor.csv", true);
    file(folder / ".dorvan-indirme", true);
    file(folder / "x.dorvan-indirme-1", true);
    // A link of our naming is neither followed nor removed; a folder stays.
    file(root / "hedef.txt", true);
    fs::create_symlink(root / "hedef.txt", folder / ".dorvan-indirme-link");
    fs::create_directory(folder / ".dorvan-kayit-klasor");
    fs::last_write_time(folder / ".dorvan-kayit-klasor", old);

    EXPECT_EQ(remove_stale_temporaries(folder, {".dorvan-indirme-", ".dorvan-kayit-"}), 3u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".dorvan-indirme", ".dorvan-indirme-link",
                                              ".dorvan-indirme-yeni", ".dorvan-kayit-klasor",
                                              "rapor.csv", "x.dorvan-indirme-1"}));
    EXPECT_TRUE(fs::exists(root / "hedef.txt"));
    // A folder that is not there removes nothing.
    EXPECT_EQ(remove_stale_temporaries(root / "yok", {".dorvan-indirme-"}), 0u);
    fs::remove_all(root);
}

}  // namespace
}  // namespace dorvan
