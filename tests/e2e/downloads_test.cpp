// Every way a file reaches the disk, in the real web view: exports of hundreds of MB streamed
// whole, pages and frames the access rules do not admit, and a server that breaks off.
#include <regex>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"

namespace dorvan::test {
namespace {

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

// Downloads a hostile document tries: clicks through the anchor's own click (taken before the
// bridge could patch it) on detached links (which the bridge's document listener never sees),
// on a Blob of its own, a data: address and an attachment, and the same attachment in a hidden
// frame. ATTACHMENT is set by the test.
constexpr const char* kHostileDownloads = R"js(
var nativeClick = HTMLAnchorElement.prototype.click;
// One at a time: a frame's next navigation would cancel one still being decided.
async function tryEverything() {
  function click(href, name) {
    var a = document.createElement('a');
    a.href = href;
    if (name !== undefined) a.setAttribute('download', name);
    nativeClick.call(a);
    return sleep(700);
  }
  await click(URL.createObjectURL(new Blob(['blob'])), 'kendi.txt');
  await click('data:text/plain,veri', 'veri.txt');
  await click(ATTACHMENT);
  var f = document.createElement('iframe');
  f.style.display = 'none';
  f.src = ATTACHMENT;
  document.body.appendChild(f);
  await sleep(2000);
}
)js";

class Downloads : public BridgeSession {
  protected:
    // What the program logged about refused downloads (debug messages are on for it; GLib
    // writes them to standard output).
    std::size_t refusals() const {
        const std::string text = app->stdout_text();
        std::size_t n = 0;
        for (std::size_t at = text.find("a download was refused"); at != std::string::npos;
             at = text.find("a download was refused", at + 1)) {
            ++n;
        }
        return n;
    }
};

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
    ASSERT_NO_FATAL_FAILURE(start_app());

    auto r = wait_for_report({{"type", "large"}}, kStepTimeout + 300s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    EXPECT_EQ((*r)["firstSaved"], true);
    EXPECT_EQ((*r)["secondSaved"], true);
    EXPECT_EQ((*r)["saved"],
              nlohmann::json::array({in_downloads("ilk.bin"), in_downloads("erken.bin")}));
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array());
    EXPECT_EQ(downloaded(), sorted({"ilk.bin", "erken.bin"}));
    EXPECT_EQ(file_sha256(desktop->downloads() / "ilk.bin"), (*r)["sha"][0]);
    EXPECT_EQ(file_sha256(desktop->downloads() / "erken.bin"), (*r)["sha"][1]);
}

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
    const std::string stem = letters(255 - 4);
    const std::string numbered_stem = letters(255 - 4 - 4);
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
    EXPECT_NE((*r)["big"].get<std::string>().find("payload too large"), std::string::npos);
    EXPECT_EQ((*r)["saved"], nlohmann::json::array({in_downloads("kucuk.txt")}));
    EXPECT_EQ(downloaded(), std::vector<std::string>{"kucuk.txt"});
    EXPECT_EQ(file_bytes(desktop->downloads() / "kucuk.txt"), "ABC");
}

TEST_F(Downloads, PagesTheRulesDoNotAdmitSaveNothing) {
    // A foreign page on top, then a service page with a foreign frame; each tries every way,
    // and then the service page saves once, which shows that saving itself worked all along.
    const std::string foreign = service->origin("evil.localhost");
    Page attachment;
    attachment.body = "gizli;veri\n";
    attachment.content_type = "text/csv";
    attachment.headers = {{"Content-Disposition", "attachment; filename=\"ek.csv\""}};
    service->set_page("/__test/ek", attachment);

    service->set_page("/__test/foreign", page("var ATTACHMENT = '" + origin() + "/__test/ek';\n" +
                                              kHostileDownloads + R"js(
(async function () {
  await bridgeReady();
  await tryEverything();
  await report({type: 'foreign-done'});
  location.href = ')js" + origin() +
                                              R"js(/__test/framed';
})();
)js"));
    service->set_page("/__test/frame", page("var ATTACHMENT = '/__test/ek';\n" +
                                            std::string(kHostileDownloads) + R"js(
tryEverything().then(function () { report({type: 'frame-done'}); });
)js"));
    service->set_page("/__test/framed", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  var f = document.createElement('iframe');
  f.src = ')js" + foreign + R"js(/__test/frame';
  document.body.appendChild(f);
  await step(1);
  exportBlob('izinli.txt', new Blob(['izinli']));
  await until(function () { return saved.length >= 1; }, 20000);
  report({type: 'control', saved: saved, alerts: alerts});
})();
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(foreign + "/__test/foreign"));

    ASSERT_TRUE(wait_for_report({{"type", "foreign-done"}}, kStartTimeout)) << app->stderr_text();
    ASSERT_TRUE(wait_for_report({{"type", "frame-done"}}, kStartTimeout)) << app->stderr_text();
    // Each of the four ways, in each of the two places, reached the shell and was refused.
    EXPECT_TRUE(wait_until([&] { return refusals() >= 8; }, kStepTimeout)) << app->stdout_text();
    EXPECT_EQ(downloaded(), std::vector<std::string>{}) << "no file, no temporary file";
    EXPECT_EQ(desktop->xdg_open_calls(), std::vector<std::vector<std::string>>{});

    set_step(1);
    auto control = wait_for_report({{"type", "control"}}, kStepTimeout);
    ASSERT_TRUE(control) << app->stderr_text();
    EXPECT_EQ((*control)["saved"], nlohmann::json::array({in_downloads("izinli.txt")}));
    EXPECT_EQ((*control)["alerts"], nlohmann::json::array());
    EXPECT_EQ(downloaded(), std::vector<std::string>{"izinli.txt"});
    EXPECT_EQ(refusals(), 8u);
}

// A frame of another site, never touched by the user, points hidden frames at the service's
// attachments: nothing is saved and one warning says so. The user's own press on an attachment
// link in the service's frame still saves it.
TEST_F(Downloads, AFrameTheUserNeverTouchedSavesNothing) {
    const std::string foreign = service->origin("evil.localhost");
    for (const char* name : {"ek", "ek2"}) {
        Page attachment;
        attachment.body = std::string(name) + ";veri\n";
        attachment.content_type = "text/csv";
        attachment.headers = {
            {"Content-Disposition", "attachment; filename=\"" + std::string(name) + ".csv\""}};
        service->set_page("/__test/" + std::string(name), attachment);
    }
    constexpr int kHiddenFrames = 15;
    service->set_page("/__test/spam", page(R"js(
(async function () {
  for (var i = 0; i < )js" + std::to_string(kHiddenFrames) +
                                           R"js(; i++) {
    var f = document.createElement('iframe');
    f.style.display = 'none';
    f.src = ')js" + origin() + R"js(/__test/ek?n=' + i;
    document.body.appendChild(f);
    await sleep(200);
  }
  await sleep(1000);
  report({type: 'spam-done'});
})();
)js"));
    // The service's own frame, filled with one link, which the first Tab reaches.
    service->set_page("/__test/own", page(R"js(
var a = document.createElement('a');
a.href = '/__test/ek2';
a.textContent = 'Ek';
a.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh';
document.body.appendChild(a);
report({type: 'own-ready'});
)js"));
    service->set_page("/__test/framed", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  var hidden = document.createElement('iframe');
  hidden.style.display = 'none';
  hidden.src = ')js" + foreign + R"js(/__test/spam';
  document.body.appendChild(hidden);
  var own = document.createElement('iframe');
  own.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;border:0';
  own.src = '/__test/own';
  document.body.appendChild(own);
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_with_debug_log(origin() + "/__test/framed"));
    ASSERT_TRUE(wait_for_report({{"type", "own-ready"}}, kStartTimeout)) << app->stderr_text();
    ASSERT_TRUE(wait_for_report({{"type", "spam-done"}}, kStartTimeout)) << app->stderr_text();

    EXPECT_TRUE(wait_until([&] { return refusals() >= std::size_t(kHiddenFrames); }, kStepTimeout))
        << app->stdout_text();
    EXPECT_EQ(downloaded(), std::vector<std::string>{}) << "no file, no temporary file";
    EXPECT_EQ(reveals(), 0u);
    const std::string err = app->stderr_text();
    std::size_t warnings = 0;
    for (auto at = err.find("refusing downloads"); at != std::string::npos;
         at = err.find("refusing downloads", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << err;

    ASSERT_TRUE(send_keys(*desktop, window_id, "Tab Return"));
    EXPECT_TRUE(wait_for_downloads({"ek2.csv"})) << count_requests("/__test/ek2") << " requests\n"
                                                 << app->stdout_text();
    EXPECT_EQ(file_bytes(desktop->downloads() / "ek2.csv"), "ek2;veri\n");
    EXPECT_TRUE(wait_until([&] { return reveals() == 1; }, kStepTimeout));
}

TEST_F(Downloads, AnAttachmentCutShortIsNeitherNamedNorRevealed) {
    Page cut;
    cut.body = pseudo_random(1u << 20, 7);
    cut.content_type = "text/csv";
    cut.headers = {{"Content-Disposition", "attachment; filename=\"rapor.csv\""}};
    cut.announced_length = 50u << 20;
    service->set_page("/__test/rapor", cut);
    service->set_page("/", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await report({type: 'ready', ok: true});
  await step(1);
  userClick(anchor('/__test/rapor'));
  await step(2);
  userClick(anchor('/__test/rapor'));
})();
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "ready"}})) << app->stderr_text();

    set_step(1);
    EXPECT_TRUE(wait_until(
        [&] { return app->stderr_text().find("ended short") != std::string::npos; }, kStepTimeout))
        << app->stderr_text();
    EXPECT_EQ(count_requests("/__test/rapor"), 1);
    EXPECT_EQ(downloaded(), std::vector<std::string>{});
    EXPECT_EQ(reveals(), 0u);

    // The same route whole: saved under the name the cut one did not take.
    Page whole = cut;
    whole.announced_length.reset();
    service->set_page("/__test/rapor", whole);
    set_step(2);
    EXPECT_TRUE(wait_for_downloads({"rapor.csv"})) << app->stderr_text();
    EXPECT_EQ(file_bytes(desktop->downloads() / "rapor.csv"), whole.body);
    EXPECT_TRUE(wait_until([&] { return reveals() == 1; }, kStepTimeout));
}

}  // namespace
}  // namespace dorvan::test
