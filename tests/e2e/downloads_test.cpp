// What a user sees of the real binary's saves: exports of hundreds of MB streamed whole, names
// a person can trust, and the limit on a page's own base64 saves. The downloads the rules refuse
// and those that end short are tested in process (tests/backend/downloads_test.cpp).
#include <nlohmann/json.hpp>

#include "bridge_session.hpp"

namespace dorvan::test {
namespace {

// 300 * 1,048,576 = 314,572,800 bytes. It is spliced into the page's script as a decimal number,
// and randomBlob fills that many bytes in 4,800 steps of 65,536, the most that getRandomValues
// takes in one call.
constexpr std::size_t kLargeExport = 300u << 20;

// Makes n random bytes with their SHA-256, then a Blob of them.
constexpr const char* kDigestHelpers = R"js(
function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
    return ('0' + b.toString(16)).slice(-2);
  }).join('');
}
async function randomBlob(n) {
  var bytes = new Uint8Array(n);
  for (var o = 0; o < n; o += 65536) crypto.getRandomValues(bytes.subarray(o, o + 65536));
  var sha = hex(await crypto.subtle.digest('SHA-256', bytes));
  return {blob: new Blob([bytes]), sha: sha};
}
)js";

class Downloads : public BridgeSession {};

// The page hashes the random bytes before they become a Blob, and the test hashes the files on
// disk, so a lost, repeated or swapped chunk shows as a differing digest. The second export starts
// only once the first is saved or its wait has run out. The sleep before the report gives a stray
// save or alert time to show up in it.
TEST_F(Downloads, LargeExportsArriveWholeAndAtOnceEvenRevokedBeforeTheClick) {
    service->set_page("/", page(std::string(kDigestHelpers) + R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  var n = )js" + std::to_string(kLargeExport) +
                                R"js(;
  var first = await randomBlob(n);
  var t0 = Date.now();
  exportBlob('ilk.bin', first.blob);
  first.blob = null;
  var firstSaved = await until(function () { return saved.length >= 1; }, 120000);
  var firstMs = Date.now() - t0;
  // Revoked at once, clicked in a later turn.
  var second = await randomBlob(n);
  var early = URL.createObjectURL(second.blob);
  second.blob = null;
  URL.revokeObjectURL(early);
  setTimeout(function () { anchor(early, {download: 'erken.bin'}).click(); }, 0);
  var secondSaved = await until(function () { return saved.length >= 2; }, 120000);
  await sleep(3500);
  report({type: 'large', firstSaved: firstSaved, secondSaved: secondSaved, firstMs: firstMs,
          sha: [first.sha, second.sha], saved: saved, alerts: alerts});
})();
)js"));
    // A fatal assertion inside a called function only leaves that function; this wrapper ends the
    // test too, so that nothing below runs without a started app.
    ASSERT_NO_FATAL_FAILURE(start_app());

    // The page's own waits can add up to 120 + 120 + 3.5 seconds, besides making and hashing the
    // data twice, so this one must be longer. A page whose bridge never gets ready reports another
    // type, and the wait then runs out.
    auto r = wait_for_report({{"type", "large"}}, kStepTimeout + 300s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    EXPECT_EQ((*r)["firstSaved"], true);
    EXPECT_EQ((*r)["secondSaved"], true);
    EXPECT_EQ((*r)["saved"],
              nlohmann::json::array({in_downloads("ilk.bin"), in_downloads("erken.bin")}));
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array());
    // The whole folder is compared, so a leftover partial file or a second copy fails here even
    // when both exports are right.
    EXPECT_EQ(downloaded(), sorted({"ilk.bin", "erken.bin"}));
    EXPECT_EQ(file_sha256(desktop->downloads() / "ilk.bin"), (*r)["sha"][0]);
    EXPECT_EQ(file_sha256(desktop->downloads() / "erken.bin"), (*r)["sha"][1]);
}

// All seven saves are asked for in one turn, and the list is compared in order, so they must also
// be announced in the order of the calls. The last two names are the same on purpose: the second
// must get a number.
TEST_F(Downloads, NamesAPersonCanTrust) {
    service->set_page("/", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  var long = new Array(151).join('\u015F') + '.csv';
  // Line breaks and other controls first: the engine must never see them, or every later
  // request of the page would stall.
  var names = ['yeni\nsat\u0131r.txt', 'a\rb.txt', 'c\u0007d\u0085.txt', 'x\u202Etxt.exe',
               '\u001b[31mk\u0131rm\u0131z\u0131.txt', long, long];
  names.forEach(function (n) { window.__dorvanSaveFile(n, new Blob([n])); });
  await until(function () { return saved.length >= names.length; }, 30000);
  await sleep(3500);
  report({type: 'names', saved: saved, alerts: alerts});
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto r = wait_for_report({{"type", "names"}}, kStepTimeout + 30s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    // Whole two-byte letters, as many as fit in 255 bytes with the extension (and the number).
    auto letters = [](std::size_t room) {
        std::string out;
        while (out.size() + 2 <= room) out += "\xC5\x9F";
        return out;
    };
    // The page asks for 150 letters, 300 bytes before the extension. 255 - 4 leaves 251 bytes,
    // which hold 125 letters (250 bytes), so the name is 254 bytes long: a 126th letter would have
    // to be cut in half.
    const std::string stem = letters(255 - 4);
    // The " (2)" takes four bytes more: 247 hold 123 letters (246 bytes), again 254 in all. The
    // stem must shrink for the number, or the name would pass 255.
    const std::string numbered_stem = letters(255 - 4 - 4);
    // Each control character, and the U+202E that reverses the text after it, becomes one dash;
    // the printable rest of the escape sequence, "[31m", stays.
    EXPECT_EQ((*r)["saved"],
              nlohmann::json::array({in_downloads("yeni-sat\xC4\xB1r.txt"), in_downloads("a-b.txt"),
                                     in_downloads("c-d-.txt"), in_downloads("x-txt.exe"),
                                     in_downloads("-[31mk\xC4\xB1rm\xC4\xB1z\xC4\xB1.txt"),
                                     in_downloads(stem + ".csv"),
                                     in_downloads(numbered_stem + " (2).csv")}));
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array());
}

// Pages that send a file's base64 themselves ("dorvan-save-file") are held to a limit: beyond it
// the call is refused, and the page's promise rejects, instead of the process holding it all.
TEST_F(Downloads, ASaveFileOverItsLimitIsRefusedAndOneWithinItSaved) {
    // 'QUJD' repeated 16,777,217 times is 67,108,868 characters, one group of four over 64 MiB.
    // The small save follows on the same page, so a refusal must also leave the bridge working. It
    // stands outside the try: if it were refused, no report would come.
    service->set_page("/", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  var r = {type: 'limit'};
  var big = 'QUJD'.repeat(16 * 1024 * 1024 + 1);
  try {
    await shell.event.emit('dorvan-save-file', {name: 'buyuk.bin', b64: big});
    r.big = 'accepted';
  } catch (e) {
    r.big = String(e && e.message);
  }
  big = null;
  await shell.event.emit('dorvan-save-file', {name: 'kucuk.txt', b64: 'QUJD'});
  await until(function () { return saved.length >= 1; }, 20000);
  r.saved = saved;
  report(r);
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto r = wait_for_report({{"type", "limit"}}, kStepTimeout + 30s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    // Had the call gone through, this would hold "accepted" instead of the error's message.
    EXPECT_NE((*r)["big"].get<std::string>().find("payload too large"), std::string::npos);
    EXPECT_EQ((*r)["saved"], nlohmann::json::array({in_downloads("kucuk.txt")}));
    EXPECT_EQ(downloaded(), std::vector<std::string>{"kucuk.txt"});
    // 'QUJD' is the base64 of "ABC", so the file must hold the decoded bytes and not the text
    // sent.
    EXPECT_EQ(file_bytes(desktop->downloads() / "kucuk.txt"), "ABC");
}

}  // namespace
}  // namespace dorvan::test
