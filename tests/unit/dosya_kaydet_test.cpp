/*
 * Checks how a wished file name and base64 text become a new file in a folder, without replacing
 * anything already there. The first tests call the pure name functions: clean_file_name makes a
 * usable name of at most 255 bytes, and numbered_name adds " (n)" when that name cannot be taken.
 * The tests on the DosyaKaydet fixture then save for real in a temporary root, and most of them
 * repeat every case for both ways of staging, emptying the folder before each. After a save they
 * compare the whole folder listing, so a stray temporary file counts as a failure. Cases that need
 * a mount run in a child process and report back through its exit code.
 */
#include "saving/dosya_kaydet.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "saving/utf8.hpp"
#include "temporary_folder.hpp"

namespace dorvan {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Names = std::set<std::string>;

// The fixture's tests loop over both values, because names, refusals and clean-up must come out
// the same whichever way the data is staged.
constexpr Staging kStagings[] = {Staging::Anonymous, Staging::Named};

// Used in SCOPED_TRACE, so a failure tells which of the two passes it came from.
const char* describe(Staging staging) {
    return staging == Staging::Anonymous ? "anonymous staging" : "named staging";
}

// A file that cannot be opened reads as an empty string, just like an empty file. Callers
// therefore also check the result of the save or the folder's entries.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read or moved straight after. An existing file is emptied first.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry, hidden ones too, so a left-over temporary file shows.
Names entries(const fs::path& folder) {
    // A set, because the order in which a directory is listed is not defined. Only names are kept,
    // so a symbolic link is listed as itself and never followed.
    Names names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(CleanFileName, Table) {
    // The columns are std::string because some names hold a NUL byte, which would end a plain C
    // string; those literals carry the s suffix. White space is trimmed from both ends first, then
    // separators and controls each become "-". So " / " ends as "-", while a name of nothing but
    // white space is left empty and gets the default. "." and ".." pass unchanged here and are
    // dealt with by numbered_name. Some literals are split so that a hex escape does not swallow
    // the letter after it.
    const struct {
        std::string wished;
        std::string cleaned;
    } cases[] = {
        {"", "indirilen-dosya"},
        {"   ", "indirilen-dosya"},
        {"\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
         "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
         "indirilen-dosya"},
        {"/", "-"},
        {" / ", "-"},
        {":", "-"},
        {"\\", "-"},
        {".", "."},
        {"..", ".."},
        {"../../x", "..-..-x"},
        {"a/b\\c:d", "a-b-c-d"},
        {"a\0b"s, "a-b"},
        {"\0"s, "-"},
        {"\xE3\x80\x80 rapor  2024.csv\t\n", "rapor  2024.csv"},
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is no White_Space
        // Controls become "-" once the white space is trimmed: a tab inside shows, at an end it
        // goes.
        {"a\x01z", "a-z"},
        {"\x1B[2J\x1B]0;title\x07rapor.txt", "-[2J-]0;title-rapor.txt"},
        {"a\tb.txt", "a-b.txt"},
        {"ab.txt\t", "ab.txt"},
        {"\tab.txt\n", "ab.txt"},
        {"a\x7F"
         "b",
         "a-b"},
        {"a\xC2\x80z\xC2\x9F", "a-z-"},
        {"a\xC2\x85z\xC2\x85", "a-z"},  // U+0085 is both a C1 control and White_Space
        {"a\xC2\xA0z", "a\xC2\xA0z"},   // U+00A0 follows the C1 controls
        {"\x1F", "-"},
        // Bidirectional formatting: "x\u202Etxt.exe" would show as "xexe.txt".
        {"x\xE2\x80\xAEtxt.exe", "x-txt.exe"},
        {"a.txt\xE2\x80\x8F", "a.txt-"},
        {"a\xE2\x80\x8D\xE2\x81\xAA"
         "b",
         "a\xE2\x80\x8D\xE2\x81\xAA"
         "b"},  // U+200D, U+206A stay
        {".gizli", ".gizli"},
        {"\xC3\xA7izelge.xlsx", "\xC3\xA7izelge.xlsx"},
        // Invalid UTF-8: one U+FFFD per maximal ill-formed part; never a separator.
        {"a\xFFz", "a\xEF\xBF\xBDz"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", repeated("\xEF\xBF\xBD", 4)},         // above U+10FFFF
        {" \xA0", "\xEF\xBF\xBD"},                                 // a lone 0xA0 byte is not U+00A0
    };
    // The wished name is printed raw, so rows with control characters may look odd in a failure
    // message.
    for (const auto& c : cases) EXPECT_EQ(clean_file_name(c.wished), c.cleaned) << c.wished;
}

TEST(CleanFileName, BidirectionalFormattingCharactersBecomeDashes) {
    const char* const characters[] = {
        "\xD8\x9C",                      // U+061C
        "\xE2\x80\x8E", "\xE2\x80\x8F",  // U+200E, U+200F
        "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A-E
        "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",                  // U+2066-9
    };
    for (const char* c : characters) {
        // Tried once inside a name and once alone. Alone, the character must not be trimmed like
        // white space, which would give the default name instead of "-".
        EXPECT_EQ(clean_file_name("x"s + c + "y.txt"), "x-y.txt") << c;
        EXPECT_EQ(clean_file_name(c), "-") << c;
    }
}

// Two bytes for one letter, so a limit counted in bytes can fall in the middle of a character.
const std::string kSh = "\xC5\x9F";  // "ş", two bytes

// What every name of a folder entry must be, whatever was wished.
void expect_usable_name(const std::string& name) {
    // 255 bytes is the usual Linux limit for one path component. It counts bytes and not letters,
    // hence size().
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(is_valid_utf8(name)) << name;
    // An empty name cannot be created, and "." and ".." already stand for the folder and its
    // parent.
    EXPECT_FALSE(name.empty() || name == "." || name == "..") << name;
}

TEST(CleanFileName, LongNamesFitIn255Bytes) {
    // The extension is kept and the stem is cut. In the first row 255 - 4 leaves 251 bytes, which
    // hold 125 whole letters, so the name ends at 254 bytes. An extension of 254 bytes still
    // leaves one byte for the stem. A longer one is no longer treated as an extension, and the
    // name is simply cut at 255. White space left at the cut is trimmed, except in the last row,
    // where trimming would leave "..".
    const struct {
        const char* why;
        std::string wished;
        std::string cleaned;
    } cases[] = {
        {"two-byte letters, the cut falls inside one", repeated(kSh, 148) + ".csv",
         repeated(kSh, 125) + ".csv"},
        {"no extension", std::string(300, 'n'), std::string(255, 'n')},
        {"no extension, two-byte letters", repeated(kSh, 200), repeated(kSh, 127)},
        {"a leading dot is no extension", "." + std::string(300, 'g'), "." + std::string(254, 'g')},
        {"only the last extension is kept", std::string(300, 'a') + ".tar.gz",
         std::string(252, 'a') + ".gz"},
        {"the extension leaves one byte", "ab." + std::string(253, 'x'),
         "a." + std::string(253, 'x')},
        {"the extension leaves no room", "a." + std::string(300, 'x'),
         "a." + std::string(253, 'x')},
        {"no white space at the cut",
         std::string(250, 'a') + "     " + std::string(50, 'b') + ".txt",
         std::string(250, 'a') + ".txt"},
        {"255 bytes stay", std::string(251, 'n') + ".csv", std::string(251, 'n') + ".csv"},
        {"cut to \"..\" and white space", ".." + std::string(300, ' ') + "x",
         ".." + std::string(253, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string cleaned = clean_file_name(c.wished);
        EXPECT_EQ(cleaned, c.cleaned);
        expect_usable_name(cleaned);
    }
}

TEST(NumberedName, Table) {
    // The number goes before the last dot, and a dot at the very start begins no extension. "."
    // takes the folder's own name, even with a slash at the folder's end, and ".." has an empty
    // stem, which leaves " (2)". For the long rows, " (2)" needs 4 bytes and ".csv" another 4, so
    // 247 of the 255 remain for the stem; " (999)" needs 6 and leaves 245. When the extension and
    // the number leave no byte for a stem, the whole name is cut and the number goes last.
    const struct {
        fs::path folder;
        std::string cleaned;
        int n;
        std::string name;
    } cases[] = {
        {"/h/Downloads", "report.csv", 2, "report (2).csv"},
        {"/h/Downloads", "archive.tar.gz", 3, "archive.tar (3).gz"},
        {"/h/Downloads", "noext", 999, "noext (999)"},
        {"/h/Downloads", ".bashrc", 2, ".bashrc (2)"},
        {"/h/Downloads", ".config.old", 2, ".config (2).old"},
        {"/h/Downloads", "x.", 2, "x (2)."},
        {"/h/Downloads", "...", 2, ".. (2)."},
        {"/h/Downloads", "..", 2, " (2)"},
        {"/h/Downloads", ".", 2, "Downloads (2)"},
        {"/h/Downloads/", ".", 2, "Downloads (2)"},
        {"/h/my.files", ".", 2, "my (2).files"},
        {"Downloads", ".", 4, "Downloads (4)"},
        {"/", ".", 2, " (2)"},
        // The stem gives way to the number; the extension stays while a stem fits beside it.
        {"/h/Downloads", std::string(251, 'n') + ".csv", 2, std::string(247, 'n') + " (2).csv"},
        {"/h/Downloads", std::string(251, 'n') + ".csv", 999, std::string(245, 'n') + " (999).csv"},
        {"/h/Downloads", std::string(255, 'n'), 10, std::string(250, 'n') + " (10)"},
        {"/h/Downloads", "ab." + std::string(249, 'x'), 2, "a (2)." + std::string(249, 'x')},
        {"/h/Downloads", "a." + std::string(253, 'x'), 2, "a." + std::string(249, 'x') + " (2)"},
        {"/h/" + std::string(255, 'd'), ".", 2, std::string(251, 'd') + " (2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_name(c.folder, c.cleaned, c.n), c.name) << c.folder << " " << c.cleaned;
    }
}

TEST(NumberedName, LongNamesStayDistinctAndKeepTheirExtension) {
    for (const std::string& wished : {repeated(kSh, 148) + ".csv", std::string(300, 'n') + ".csv",
                                      std::string(240, 'n') + ".csv"}) {
        const std::string cleaned = clean_file_name(wished);
        // Starts with the unnumbered name, so a numbered name that falls back to it would also
        // show as a duplicate.
        Names names{cleaned};
        for (int n = 2; n <= 999; ++n) {
            const std::string name = numbered_name("/h/Downloads", cleaned, n);
            expect_usable_name(name);
            EXPECT_TRUE(name.ends_with(" (" + std::to_string(n) + ").csv")) << name;
            names.insert(name);
        }
        // The 998 numbers from 2 to 999 plus the plain name. Fewer means that shortening made two
        // names equal, and the later save could never find a free one.
        EXPECT_EQ(names.size(), 999u) << wished;
    }
    // 255 - 4 - 4 leaves 247 bytes, so 123 letters fit in 246. With " (999)" there are 245 bytes
    // left, enough for 122 letters. No letter is ever cut in half.
    EXPECT_EQ(numbered_name("/h/Downloads", repeated(kSh, 125) + ".csv", 2),
              repeated(kSh, 123) + " (2).csv");
    EXPECT_EQ(numbered_name("/h/Downloads", repeated(kSh, 125) + ".csv", 999),
              repeated(kSh, 122) + " (999).csv");
}

// A root with the Downloads folder and, beside it, an outside folder that must stay as it is.
class DosyaKaydet : public ::testing::Test {
  protected:
    // A failed assertion in SetUp keeps the test body from running, so no test works without its
    // own folder.
    void SetUp() override {
        auto made = test::make_temporary_folder("dosya-kaydet");
        ASSERT_TRUE(made);
        root_ = *made;
        folder_ = root_ / "Downloads";
        outside_ = root_ / "outside";
        fs::create_directory(folder_);
        fs::create_directory(outside_);
        // The file that links in the tests point to. Its content is compared later, so a write
        // through a link is noticed.
        write_file(outside_ / "secret.txt", "keep");
    }
    void TearDown() override {
        // ReadOnlyFolderSavesNothing takes the write permission away, and without it the entries
        // could not be removed.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }

    // Deletes the folder itself and makes it anew, so nothing from the previous case remains.
    // Every file gets the content "old", which differs from what the tests save, so an overwritten
    // file can be told from an untouched one.
    void reset_folder(const Names& files) {
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        for (const auto& name : files) write_file(folder_ / name, "old");
    }

    void expect_outside_untouched() {
        // The root is listed as well, so a file that escaped through ".." or through a dangling
        // link shows up beside the two folders.
        EXPECT_EQ(entries(root_), (Names{"Downloads", "outside"}));
        EXPECT_EQ(entries(outside_), Names{"secret.txt"});
        EXPECT_EQ(read_file(outside_ / "secret.txt"), "keep");
    }

    fs::path root_, folder_, outside_;
};

TEST_F(DosyaKaydet, SavesUnderTheFirstFreeName) {
    // Rows without data of their own save "QUJD", which is base64 for "ABC". Numbers start at 2
    // and the first gap is used, so an existing "report (3).csv" does not keep "report (2).csv"
    // from being taken. "." and ".." go straight to a number although the folder is empty, because
    // those names always exist. A line break in the base64 is skipped: "AP8A/w==\n" gives the four
    // bytes 00 FF 00 FF. The big row holds 3,000,000 characters and decodes to 1,800,000 bytes.
    const struct {
        std::string wished;
        Names existing;
        std::string saved_as;
        std::string b64 = "QUJD";
        std::string bytes = "ABC";
    } cases[] = {
        {"report.csv", {}, "report.csv"},
        {"report.csv", {"report.csv"}, "report (2).csv"},
        {"report.csv", {"report.csv", "report (2).csv"}, "report (3).csv"},
        {"report.csv", {"report.csv", "report (3).csv"}, "report (2).csv"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
        {".bashrc", {".bashrc"}, ".bashrc (2)"},
        {"x.", {"x."}, "x (2)."},
        {"", {}, "indirilen-dosya"},
        {"   ", {"indirilen-dosya"}, "indirilen-dosya (2)"},
        {"/", {}, "-"},
        {":", {"-"}, "- (2)"},
        {"\\", {}, "-"},
        {".", {}, "Downloads (2)"},
        {"..", {}, " (2)"},
        {"../../x", {}, "..-..-x"},
        {"a/b\\c:d", {}, "a-b-c-d"},
        {"a\0b"s, {}, "a-b"},
        {"a\xFFz.txt", {}, "a\xEF\xBF\xBDz.txt"},
        {"\x1B]0;x\x07"
         "a.txt",
         {},
         "-]0;x-a.txt"},
        {std::string(300, 'n'), {}, std::string(255, 'n')},
        {std::string(253, 'n'), {std::string(253, 'n')}, std::string(251, 'n') + " (2)"},
        {"empty.bin", {}, "empty.bin", "", ""},
        {"data.bin", {}, "data.bin", "AP8A/w==\n", "\0\xFF\0\xFF"s},
        // Decoded into the file a piece at a time; the pieces cut groups of four apart.
        {"big.bin", {}, "big.bin", repeated("QUJD\n", 600'000), repeated("ABC", 600'000)},
    };
    for (Staging staging : kStagings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(describe(staging) + " "s + c.wished);
            reset_folder(c.existing);
            const auto saved = dosya_kaydet(folder_, c.wished, c.b64, staging);
            // Has to stop the test on failure, because the next line dereferences the result.
            ASSERT_EQ(saved, folder_ / c.saved_as);
            EXPECT_EQ(read_file(*saved), c.bytes);
            // Exactly one entry may be added. A temporary file left behind would make the listing
            // longer.
            Names expected = c.existing;
            expected.insert(c.saved_as);
            EXPECT_EQ(entries(folder_), expected);
            for (const auto& name : c.existing) EXPECT_EQ(read_file(folder_ / name), "old");
            expect_outside_untouched();
        }
    }
}

// A link at the wished name is taken, wherever it points, and is never followed.
TEST_F(DosyaKaydet, SymbolicLinksAtTheNameAreTakenAndNotFollowed) {
    // Following the first link would create a file in the root, the second would overwrite
    // secret.txt, and the third would lead into the outside folder. Each of these would be caught
    // by expect_outside_untouched.
    const struct {
        std::string name;
        fs::path target;
        std::string saved_as;
    } cases[] = {
        {"x.csv", root_ / "nowhere.csv", "x (2).csv"},  // dangling
        {"y.csv", outside_ / "secret.txt", "y (2).csv"},
        {"sub", outside_, "sub (2)"},
    };
    for (Staging staging : kStagings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(describe(staging) + " "s + c.name);
            reset_folder({});
            // A link may be made to a target that does not exist, which is what the dangling row
            // needs.
            fs::create_symlink(c.target, folder_ / c.name);
            EXPECT_EQ(dosya_kaydet(folder_, c.name, "QUJD", staging), folder_ / c.saved_as);
            EXPECT_EQ(read_file(folder_ / c.saved_as), "ABC");
            // is_symlink looks at the entry itself, so this fails if the save replaced the link
            // with a regular file.
            EXPECT_TRUE(fs::is_symlink(folder_ / c.name));
            EXPECT_EQ(entries(folder_), (Names{c.name, c.saved_as}));
            expect_outside_untouched();
        }
    }
}

TEST_F(DosyaKaydet, RefusalsSaveNothing) {
    // The missing folder must not be created on the way, which the listing of the root checks. The
    // second row passes an existing file where a folder is expected.
    const struct {
        const char* why;
        fs::path folder;
        std::string name;
    } cases[] = {
        {"folder missing", root_ / "missing", "a.txt"},
        {"folder is a file", outside_ / "secret.txt", "a.txt"},
    };
    for (Staging staging : kStagings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(describe(staging) + " "s + c.why);
            reset_folder({"old.txt"});
            // The refusal is reported as an empty optional and not as an exception.
            EXPECT_EQ(dosya_kaydet(c.folder, c.name, "QUJD", staging), std::nullopt);
            EXPECT_EQ(entries(folder_), Names{"old.txt"});
            expect_outside_untouched();
        }
    }
}

// A name longer than the file system takes is saved shortened, and saved again numbered.
TEST_F(DosyaKaydet, SavesALongNameShortenedThenNumbered) {
    const std::string wished = repeated(kSh, 148) + ".csv";
    ASSERT_EQ(wished.size(), 300u);
    // 300 bytes are cut to 125 letters and ".csv". The second save loses two more letters to make
    // room for " (2)".
    const Names expected{repeated(kSh, 125) + ".csv", repeated(kSh, 123) + " (2).csv"};
    for (Staging staging : kStagings) {
        SCOPED_TRACE(describe(staging));
        reset_folder({});
        const auto first = dosya_kaydet(folder_, wished, "QUJD", staging);
        // "REVG" is base64 for "DEF". Different content shows that the second save went to its own
        // file and left the first alone.
        const auto second = dosya_kaydet(folder_, wished, "REVG", staging);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(entries(folder_), expected);
        EXPECT_EQ(first->parent_path(), folder_);
        EXPECT_EQ(second->filename(), repeated(kSh, 123) + " (2).csv");
        EXPECT_EQ(read_file(*first), "ABC");
        EXPECT_EQ(read_file(*second), "DEF");
        expect_outside_untouched();
    }
    // A download the web view made gets the same names.
    write_file(folder_ / ".tmp-1", "x");
    // The last pass of the loop left the plain name and number 2 in the folder, so the adopted
    // file gets number 3.
    EXPECT_EQ(adopt_into_folder(folder_ / ".tmp-1", wished),
              folder_ / (repeated(kSh, 123) + " (3).csv"));
    // Three files and no fourth: the temporary name is gone once the file has been adopted.
    EXPECT_EQ(entries(folder_).size(), 3u);
}

TEST_F(DosyaKaydet, GivesUpAfterNumber999) {
    // The plain name and the numbers 2 to 998 are taken, 998 files in all, which leaves only
    // number 999 free.
    Names taken{"x.txt"};
    for (int n = 2; n <= 998; ++n) taken.insert("x (" + std::to_string(n) + ").txt");
    for (Staging staging : kStagings) {
        SCOPED_TRACE(describe(staging));
        reset_folder(taken);
        EXPECT_EQ(dosya_kaydet(folder_, "x.txt", "QUJD", staging), folder_ / "x (999).txt");
        // The save before it took the last number. Now nothing is saved and no existing file is
        // replaced, as the count of 999 below confirms.
        EXPECT_EQ(dosya_kaydet(folder_, "x.txt", "QUJD", staging), std::nullopt);
        EXPECT_EQ(entries(folder_).size(), 999u);
    }
}

TEST_F(DosyaKaydet, ConcurrentSavesOfOneNameGetDistinctFiles) {
    constexpr int kThreads = 8;
    for (Staging staging : kStagings) {
        SCOPED_TRACE(describe(staging));
        reset_folder({});
        // Sized before the threads start, so that each thread writes only its own element and no
        // lock is needed.
        std::vector<std::optional<fs::path>> saved(kThreads);
        // Holds every thread until all eight are ready, so the saves really compete for the same
        // name.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // i is captured by value because the loop goes on changing it. The rest is captured by
            // reference, which is valid because the threads are joined before this scope ends.
            threads.emplace_back([&, i] {
                // Every thread saves a different length, from 3000 bytes for the first to 24,000
                // for the last, so mixed-up or shared files are noticed. The text is built before
                // the latch to keep the start close together.
                const std::string b64 = repeated("QUJD", 1000 * (i + 1));
                start.arrive_and_wait();
                saved[i] = dosya_kaydet(folder_, "x.csv", b64, staging);
            });
        }
        for (auto& thread : threads) thread.join();

        Names expected{"x.csv"};
        // Which thread gets which name is open, but together they must use exactly the plain name
        // and the numbers 2 to 8, with no gap.
        for (int n = 2; n <= kThreads; ++n) expected.insert("x (" + std::to_string(n) + ").csv");
        Names got;
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_TRUE(saved[i].has_value()) << i;
            got.insert(saved[i]->filename().string());
            EXPECT_EQ(read_file(*saved[i]), repeated("ABC", 1000 * (i + 1))) << i;
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(entries(folder_), expected);
    }
}

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
  public:
    // A null value removes the variable for the time of the test. The name is kept as a pointer
    // and not copied, so it has to outlive the object, as a string literal does.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since the pointer from getenv may stop being
        // valid after setenv or unsetenv.
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Objects on the same variable have to end in the reverse order of their making, which scopes
    // ensure.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Empty means the variable was not set, which is different from being set to an empty string.
    std::optional<std::string> old_;
};

TEST_F(DosyaKaydet, SavesIntoTheDownloadsFolderOfHome) {
    // The variable is taken out of the environment, so its value on the machine running the tests
    // cannot influence which folder is found.
    ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    {
        ScopedVariable home("HOME", root_.c_str());
        // This form takes no folder. With HOME at the root, the file must land in the fixture's
        // Downloads folder.
        EXPECT_EQ(dosya_kaydet("a.txt", "QUJD"), folder_ / "a.txt");
        EXPECT_EQ(read_file(folder_ / "a.txt"), "ABC");
    }
    // The inner object ended with its block and HOME was put back, so this one again starts from
    // the original value.
    ScopedVariable home("HOME", nullptr);
    // Without HOME there is no folder to save into, and the call reports it instead of picking
    // some other place.
    EXPECT_EQ(dosya_kaydet("b.txt", "QUJD"), std::nullopt);
    EXPECT_EQ(entries(folder_), Names{"a.txt"});
}

// Must differ from every code the bodies return themselves, which run from 0 to 3, so that a
// missing right can be told from a failed check.
constexpr int kCannot = 77;

// Runs body in a child process with a mount namespace of its own, so what it mounts goes with
// it. Returns body's exit code; kCannot when the namespace cannot be made (no rights).
int in_own_mount_namespace(const std::function<int()>& body) {
    // The child has its own copy of the test's state. It leaves with _exit in every case, so the
    // fixture's TearDown and the exit handlers do not run a second time there.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The new namespace starts as a copy whose mounts may still be shared with the parent's.
        // Making everything from "/" down private is what keeps later mounts in the child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kCannot);
        ::_exit(body());
    }
    int status = 0;
    // -1 stands for a failed fork or wait, or a child ended by a signal. It equals neither 0 nor
    // kCannot, so the calling test fails instead of being skipped.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(DosyaKaydet, ReadOnlyFolderSavesNothing) {
    reset_folder({"old.txt"});
    if (::geteuid() != 0) {
        // Only the write bits are removed, so the folder can still be listed below. TearDown gives
        // the owner's rights back.
        fs::permissions(folder_,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        for (Staging staging : kStagings)
            EXPECT_EQ(dosya_kaydet(folder_, "a.txt", "QUJD", staging), std::nullopt);
    } else {
        // Permission bits do not stop root: a read-only bind mount does.
        const int code = in_own_mount_namespace([&] {
            const char* path = folder_.c_str();
            // Two steps are needed, because the read-only flag has no effect on the first bind
            // mount. The folder is bound onto itself, and that mount is then remounted read-only.
            if (::mount(path, path, nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return kCannot;
            for (Staging staging : kStagings)
                if (dosya_kaydet(folder_, "a.txt", "QUJD", staging)) return 1;
            return 0;
        });
        if (code == kCannot) GTEST_SKIP() << "running as root without the right to mount";
        EXPECT_EQ(code, 0) << "1: saved into a read-only folder";
    }
    // Looked at from the parent after the child is gone, so the read-only mount is no longer in
    // the way and the real folder is seen.
    EXPECT_EQ(entries(folder_), Names{"old.txt"});
    EXPECT_EQ(read_file(folder_ / "old.txt"), "old");
}

// A 64 KiB tmpfs over the folder fills up halfway through a 1 MiB file.
TEST_F(DosyaKaydet, FullFolderLeavesNoPartialFile) {
    // 1,400,000 characters that decode to 1,050,000 bytes, far more than the 65,536 that fit.
    // Decoding starts well and fails only while writing.
    const std::string big = repeated("QUJD", 350'000);
    const int code = in_own_mount_namespace([&] {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0) return kCannot;
        for (Staging staging : kStagings) {
            if (dosya_kaydet(folder_, "big.bin", big, staging)) return 1;
            // Has to be checked inside the child, because the tmpfs exists only in its namespace.
            if (!entries(folder_).empty()) return 2;
        }
        // Succeeds only if the failed attempts gave their space back. Space still held by an
        // abandoned file would not show in the listing above.
        if (dosya_kaydet(folder_, "small.txt", "QUJD") != folder_ / "small.txt") return 3;
        return 0;
    });
    if (code == kCannot) GTEST_SKIP() << "needs the right to mount a small tmpfs (CAP_SYS_ADMIN)";
    EXPECT_EQ(code, 0) << "1: saved although full, 2: left an entry, 3: a small file failed too";
    // The parent sees the folder underneath the tmpfs, which must have stayed empty.
    EXPECT_TRUE(entries(folder_).empty());
}

// Downloads the web view made itself get the same names, and their temporary file never stays.
TEST_F(DosyaKaydet, AdoptsACompleteTemporaryFileUnderTheCleanedName) {
    reset_folder({"rapor.csv"});
    // The link occupies number 2 although it is no regular file, so the adopted file has to go on
    // to number 3.
    fs::create_symlink(outside_ / "secret.txt", folder_ / "rapor (2).csv");
    write_file(folder_ / ".tmp-1", "a,b\n");
    // The spaces around the wished name are trimmed before it is compared with what is there;
    // otherwise the name would look free.
    EXPECT_EQ(adopt_into_folder(folder_ / ".tmp-1", " rapor.csv "), folder_ / "rapor (3).csv");
    EXPECT_EQ(read_file(folder_ / "rapor (3).csv"), "a,b\n");
    EXPECT_EQ(read_file(folder_ / "rapor.csv"), "old");
    EXPECT_EQ(entries(folder_), (Names{"rapor (2).csv", "rapor (3).csv", "rapor.csv"}));

    write_file(folder_ / ".tmp-2", "x");
    // Both slashes and the colon become "-", so the name stays a single entry in the folder and
    // cannot climb out of it. Nothing else has that name, so no number is added.
    EXPECT_EQ(adopt_into_folder(folder_ / ".tmp-2", "../a/b:c"), folder_ / "..-a-b-c");
    EXPECT_FALSE(fs::exists(folder_ / ".tmp-2"));
    expect_outside_untouched();
}

}  // namespace
}  // namespace dorvan
