// The decision on every download, and how an export the bridge announced is answered.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "config/access_rules.hpp"
#include "fake_shell.hpp"
#include "saving/save_listeners.hpp"
#include "saving/web_downloads.hpp"
#include "webshell/common/access_check.hpp"

namespace dorvan {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Builds a request with the two origins worked out from plain addresses. A null top leaves
// top_document unset, which stands for a view that has no document yet. The source comes from the
// downloaded address itself, so for a blob: address it is the origin written inside it.
webshell::DownloadRequest request(const char* label, const char* top, const char* address) {
    webshell::DownloadRequest r;
    r.window_label = label;
    if (top != nullptr) r.top_document = webshell::caller_origin(top, "dorvan", "localhost");
    r.source = webshell::content_origin(address, "dorvan", "localhost");
    r.address = address;
    return r;
}

// Three things have to hold together: the window's label, the origin of the top document and the
// origin of the content. Most refused rows spoil just one of them, so each condition is seen to
// count by itself. The page and the content need not share an origin, as the rows mixing the
// service, its subdomain and the program's own scheme show.
TEST(DownloadRules, OnlyPermittedPagesSaveAndOnlyTheirOwnContent) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    const char* service = "https://dorvan.localhost/#/home";
    const struct {
        const char* label;
        const char* top;
        const char* address;
        bool permitted;
    } cases[] = {
        {"main", service, "https://dorvan.localhost/files/rapor.csv", true},
        {"main", service, "https://a.b.dorvan.localhost:8443/x.csv", true},
        {"main", service, "blob:https://dorvan.localhost/5c1e-77", true},
        {"main", service, "blob:https://ek.dorvan.localhost/5c1e-77", true},
        {"main", "dorvan://localhost/", "https://dorvan.localhost/x.csv", true},
        {"main", "https://ek.dorvan.localhost/", "blob:dorvan://localhost/1", true},
        // Content of another origin, or of none that can be told.
        {"main", service, "https://evil.localhost/x.csv", false},
        {"main", service, "blob:https://evil.localhost/5c1e-77", false},
        {"main", service, "blob:null/5c1e-77", false},
        {"main", service, "blob:blob:https://dorvan.localhost/1", false},
        {"main", service, "data:text/plain,x", false},
        {"main", service, "http://dorvan.localhost/x.csv", false},
        {"main", service, "https://dorvan.localhost@evil.localhost/x.csv", false},
        {"main", service, "about:blank", false},
        {"main", service, "", false},
        // A top document the rules do not admit, none yet, or another window's view.
        {"main", "https://evil.localhost/", "https://dorvan.localhost/x.csv", false},
        {"main", "https://evil.localhost/", "blob:https://dorvan.localhost/1", false},
        {"main", "http://dorvan.localhost/", "https://dorvan.localhost/x.csv", false},
        {"main", nullptr, "https://dorvan.localhost/x.csv", false},
        {"other", service, "https://dorvan.localhost/x.csv", false},
        {"", service, "https://dorvan.localhost/x.csv", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_permitted(rules.value(), request(c.label, c.top, c.address)),
                  c.permitted)
            << c.label << " " << (c.top ? c.top : "(none)") << " " << c.address;
    }
}

// Covers what is decided after the rules have admitted page and content: who started the download
// and what caused it. Only a frame's answer that the user did not start is refused, and an
// announced export is accepted even then.
TEST(DownloadRules, AFrameSavesOnlyWhatTheUserStartedAndTheTopDocumentItsOwnAnswers) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    PendingExports exports;
    const char* service = "https://dorvan.localhost/#/home";
    const std::string announced = "blob:https://dorvan.localhost/ilan";
    // Only this address is announced. The last row uses it with the same cause and flag as the
    // refused first row, so the announcement alone makes the difference.
    exports.expect(announced, {"a.csv", 1});
    using Cause = webshell::DownloadCause;
    const struct {
        std::string address;
        Cause cause;
        bool user_started;
        bool accepted;
    } cases[] = {
        {"https://dorvan.localhost/ek", Cause::FrameAnswer, false, false},
        {"https://dorvan.localhost/ek", Cause::FrameAnswer, true, true},
        {"https://dorvan.localhost/ek", Cause::TopDocumentAnswer, false, true},
        {"https://dorvan.localhost/ek", Cause::Link, false, true},
        {"blob:https://dorvan.localhost/kendi", Cause::Link, false, true},
        {announced, Cause::FrameAnswer, false, true},
    };
    for (const auto& c : cases) {
        auto r = request("main", service, c.address.c_str());
        r.cause = c.cause;
        r.user_started = c.user_started;
        const auto verdict = download_verdict(rules.value(), exports, r);
        EXPECT_EQ(verdict.accepted, c.accepted)
            << c.address << " " << int(c.cause) << " " << c.user_started;
        // The reason is filled in exactly when the download is refused, so an accepted one must
        // not carry a text.
        EXPECT_EQ(verdict.why.empty(), c.accepted);
        // What is saved shows its progress on the launcher; nothing else has any.
        EXPECT_EQ(verdict.show_progress, c.accepted);
    }
    // The rules come first: neither the user nor the top document makes foreign content saved.
    auto foreign = request("main", service, "https://evil.localhost/x.csv");
    // The cause and the flag are set to the values that help a download most, so the refusal below
    // can only come from the origin of the content.
    foreign.cause = Cause::TopDocumentAnswer;
    foreign.user_started = true;
    EXPECT_EQ(download_verdict(rules.value(), exports, foreign).why,
              "a page the rules do not admit");
}

// Runs the download hooks on real files in a folder of the test's own. A test announces an export,
// lets the hooks see it start and then finish or fail, and reads the outcome from the shell's
// calls and from the names left in the folder.
class ExportDownloads : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not touch each other's
        // files even when they run at the same time.
        folder = fs::path(::testing::TempDir()) /
                 ("exports-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that never reached TearDown may have left, since names() would list
        // it.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A complete download of these bytes in a temporary file of the folder.
    webshell::CompletedDownload downloaded(const std::string& address, const std::string& bytes,
                                           const std::string& suggested = "sunucu.bin") {
        // The counter gives each download a temporary file of its own, .temp-1, .temp-2 and so on,
        // within the folder the results are expected in.
        const fs::path temp = folder / (".temp-" + std::to_string(++temps));
        // The stream is a temporary object, so it is flushed and closed at the end of this
        // statement. The file is complete before its path is handed out.
        std::ofstream(temp, std::ios::binary) << bytes;
        return {temp.string(), address, suggested, bytes.size()};
    }
    // Goes through the listener for the page's event and does not fill the exports directly, so
    // the payload is read the way a page's announcement is.
    void announce(const std::string& payload) {
        on_save_blob({"dorvan-save-blob", payload}, *exports);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Every entry is listed, including the hidden temporary files, so one that was not moved
        // or removed shows up in the result.
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
        // The order of a directory listing is unspecified, and the tests compare whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder;
    int temps = 0;
    // Shared by announce() and the hooks, which is how a download finds the name and size its page
    // gave. It has to be declared before hooks, because members are initialised in the order of
    // declaration and hooks is built from it.
    std::shared_ptr<PendingExports> exports = std::make_shared<PendingExports>();
    webshell::DownloadHooks hooks = web_download_hooks({}, exports);
    std::shared_ptr<test::FakeShell> shell = std::make_shared<test::FakeShell>();
};

// Follows four downloads through one shell, so the counts add up: four calls for the first export,
// one for the start of the second and one for its failure, one for the failure of the third, and
// one for the ordinary file, eight in all.
TEST_F(ExportDownloads, AnnouncedExportsGetThePagesNameAndAnAnswer) {
    const std::string one = "blob:https://dorvan.localhost/1";
    // The size equals the three bytes of "abc" below, so the file is kept. The slash in the name
    // may not create a folder: it becomes a dash, giving rapor-ocak.csv, and the suggested
    // sunucu.bin is not used.
    announce(R"({"name":"rapor/ocak.csv","url":")" + one + R"(","size":3})");
    hooks.started(shell, one);
    hooks.finished(shell, downloaded(one, "abc"));
    const std::string path = (folder / "rapor-ocak.csv").string();
    EXPECT_EQ(shell->calls(),
              (Calls{R"(emit dorvan-save-state {"state":"writing","url":")" + one + R"("})",
                     "reveal " + path,
                     R"(emit dorvan-save-state {"path":")" + path + R"(","state":"saved","url":")" +
                         one + R"("})",
                     R"(emit dorvan-saved {"path":")" + path + R"("})"}));

    // Fewer bytes than the page's Blob: removed and told as failed. A failed download is told
    // once; the same address later is an ordinary download.
    const std::string two = "blob:https://dorvan.localhost/2";
    const std::string three = "blob:https://dorvan.localhost/3";
    // Five bytes are announced and three arrive. The page then hears "failed" with the reason
    // "other", and nothing is revealed.
    announce(R"({"name":"b.csv","url":")" + two + R"(","size":5})");
    announce(R"({"url":")" + three + R"(","size":1})");
    hooks.started(shell, two);
    hooks.finished(shell, downloaded(two, "abc"));
    // This export fails without having been started, and its page is still told. ENOSPC becomes
    // the reason "no-space". The second call finds no announcement any more and so adds nothing to
    // the list.
    hooks.failed(shell, three, ENOSPC);
    hooks.failed(shell, three, ENOSPC);
    const Calls calls = shell->calls();
    // Skips the four calls of the first export, which have been compared above.
    EXPECT_EQ(Calls(calls.begin() + 4, calls.end()),
              (Calls{R"(emit dorvan-save-state {"state":"writing","url":")" + two + R"("})",
                     R"(emit dorvan-save-state {"reason":"other","state":"failed","url":")" + two +
                         R"("})",
                     R"(emit dorvan-save-state {"reason":"no-space","state":"failed","url":")" +
                         three + R"("})"}));

    // Not announced (an attachment, a link of the page's own): the server's name, a reveal,
    // and no answer to any page.
    hooks.started(shell, "https://dorvan.localhost/ek");
    hooks.finished(shell, downloaded("https://dorvan.localhost/ek", "ek", "ek.csv"));
    EXPECT_EQ(shell->calls().back(), "reveal " + (folder / "ek.csv").string());
    EXPECT_EQ(shell->calls().size(), 8u);
    // Only the two kept files remain. The short download is gone under both its temporary and its
    // final name.
    EXPECT_EQ(names(), (std::vector<std::string>{"ek.csv", "rapor-ocak.csv"}));
}

// Reads an announcement without any download. The address has to be a blob: one and the size a
// whole number that fits 64 unsigned bits, while the name may be missing.
TEST(ExportAnnouncement, OnlyAnObjectAddressWithASize) {
    auto read = read_export_announcement(R"({"name":"a.csv","url":"blob:https://h/1","size":7})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->address, "blob:https://h/1");
    EXPECT_EQ(read->wanted.name, "a.csv");
    EXPECT_EQ(read->wanted.size, 7u);
    // Without a name a fixed one is used. A size of 0 is valid, so an empty file can be exported.
    EXPECT_EQ(read_export_announcement(R"({"url":"blob:x","size":0})")->wanted.name,
              "indirilen-dosya");
    // A lone surrogate in the name (JSON.stringify writes one as an escape) leaves the export.
    auto odd = read_export_announcement(R"({"name":"a\ud83d.csv","url":"blob:x","size":3})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->wanted.size, 3u);
    // The largest size that fits is kept exactly. One more, 18446744073709551616, is among the
    // refused payloads below and is not wrapped round to 0.
    EXPECT_EQ(
        read_export_announcement(R"({"url":"blob:x","size":18446744073709551615})")->wanted.size,
        18446744073709551615u);
    // Each payload breaks one rule: an address that is not a blob: one, a size that is missing,
    // negative, fractional, written with an exponent, too large or given as text, no address, and
    // then JSON that is no object or is cut short. 1e3 is refused although its value is whole.
    for (const char* payload :
         {R"({"url":"https://h/a.csv","size":1})", R"({"url":"blob:x"})",
          R"({"url":"blob:x","size":-1})", R"({"url":"blob:x","size":1.5})",
          R"({"url":"blob:x","size":1e3})", R"({"url":"blob:x","size":18446744073709551616})",
          R"({"url":"blob:x","size":"1"})", R"({"size":1})", "null", "[]", "{"}) {
        EXPECT_FALSE(read_export_announcement(payload)) << payload;
    }
}

// The times are passed in, so the limit is tested without waiting for it.
TEST(PendingExports, AnExportNeverStartedIsForgottenOneStartedIsKept) {
    PendingExports exports;
    const auto t0 = PendingExports::Clock::time_point{};
    // One second past the limit, so "b", which was announced at t0 and never started, has lapsed
    // by then.
    const auto late = t0 + PendingExports::kTimeToStart + std::chrono::seconds(1);
    exports.expect("a", {"a.csv", 1}, t0);
    exports.expect("b", {"b.csv", 1}, t0);
    EXPECT_TRUE(exports.begin("a", t0));
    EXPECT_FALSE(exports.begin("a", t0)) << "marked once: the pages hear it once";
    EXPECT_FALSE(exports.begin("b", late));
    // Having been started, "a" outlives the limit, here by an hour more. Taking it removes it, so
    // the next take finds nothing.
    EXPECT_TRUE(exports.take("a", late + std::chrono::hours(1)));
    EXPECT_FALSE(exports.take("a", late));
    // The bound is inclusive, so this announces one more than fits. Each comes a millisecond after
    // the one before, which makes "0" clearly the oldest.
    for (std::size_t i = 0; i <= PendingExports::kMaxPending; ++i) {
        exports.expect(std::to_string(i), {"x", 1}, t0 + std::chrono::milliseconds(i));
    }
    EXPECT_FALSE(exports.begin("0", t0)) << "the oldest gave way";
    EXPECT_TRUE(exports.begin(std::to_string(PendingExports::kMaxPending), t0));
}

// The limit on pending exports gives way in one direction only: an announcement that has not
// started can be pushed out by a newer one, an export being written cannot.
TEST(PendingExports, AnExportBeingWrittenIsNeverDropped) {
    PendingExports exports;
    const auto t0 = PendingExports::Clock::time_point{};
    auto at = [&](std::size_t i) { return t0 + std::chrono::milliseconds(i); };
    // Every place is filled and marked as started at once, so there is none left that could be
    // given up.
    for (std::size_t i = 0; i < PendingExports::kMaxPending; ++i) {
        ASSERT_TRUE(exports.expect(std::to_string(i), {"x", 1}, at(i)));
        ASSERT_TRUE(exports.begin(std::to_string(i), at(i)));
    }
    // Full of exports being written: a new announcement is refused, and so is one that would
    // replace an export being written.
    EXPECT_FALSE(exports.expect("yeni", {"y", 1}, at(300)));
    // The name is still "x" when "0" is taken next, which shows that the refused announcement did
    // not overwrite the first one. The take also frees the single place that "yeni" then gets.
    EXPECT_FALSE(exports.expect("0", {"y", 1}, at(300)));
    EXPECT_EQ(exports.take("0", at(301))->name, "x");
    // One ended: room for one more, and the oldest announcement not started is the next to go.
    EXPECT_TRUE(exports.expect("yeni", {"y", 1}, at(302)));
    EXPECT_TRUE(exports.expected("yeni", at(302)));
    // All places are full again, and "yeni" is the only one not started, so it goes although "1"
    // is far older. Age counts only among those still waiting to start.
    EXPECT_TRUE(exports.expect("yeni-2", {"y", 1}, at(303)));
    EXPECT_TRUE(exports.expected("1", at(303)));
    EXPECT_FALSE(exports.expected("yeni", at(303)));
    EXPECT_TRUE(exports.expected("yeni-2", at(303)));
}

}  // namespace
}  // namespace dorvan
