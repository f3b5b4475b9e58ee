// The open bridge in the real web view: page exports that land in Downloads, outside links that
// reach the (recording) xdg-open, the print preview and its dialog, answers the native side
// never sends, and downloads the web view starts itself.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"

namespace dorvan::test {
namespace {

// Seeds both generators: its decimal text is spliced into the page's pseudoRandom call, and the
// test passes the same value to pseudo_random. The two functions have to yield the same bytes for
// a given length and seed, or the binary comparison means nothing.
constexpr std::uint32_t kSeed = 0x2545F491u;
// 8 << 20 is 8 * 1048576 = 8388608 bytes. The page gets the same number, so the size check and the
// byte check both follow from this constant.
constexpr std::size_t kBinarySize = 8u << 20;

// Adds a search for the program's own print dialog to the session fixture. print_dialog waits for
// one to appear and no_print_dialog waits for it to go; the second is built on the first with a
// zero timeout.
class Bridge : public BridgeSession {
  protected:
    // A viewable print dialog of the program (its title follows the locale).
    std::optional<WindowInfo> print_dialog(std::chrono::milliseconds timeout) const {
        // The lambda fills this by reference, and the result of wait_until is dropped on purpose:
        // after a timeout it is still empty, which is the caller's answer. Callers that pass zero
        // rely on the condition being checked at least once.
        std::optional<WindowInfo> found;
        wait_until(
            [&] {
                // The second title is Turkish, with the dotless i written as its UTF-8 bytes C4
                // B1. A locale with another title for the dialog needs an entry here, or the
                // dialog would go unseen and no_print_dialog would succeed at once.
                for (const char* title : {"Print", "Yazd\xC4\xB1r"}) {
                    for (auto id : find_windows(*desktop, title)) {
                        auto info = window_info(*desktop, id);
                        // The emptiness test has to come first, since the other two read through
                        // the optional. The process id keeps out a window of another program that
                        // happens to carry the same title.
                        if (info && info->viewable && info->pid == app->pid()) {
                            found = info;
                            return true;
                        }
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
    bool no_print_dialog() const {
        // Returns true at the first look that finds no dialog, so it shows that a dialog has gone,
        // not that none will come later. Call it after print_dialog has found one. The inner zero
        // timeout keeps the outer wait in charge of the time limit.
        return wait_until([&] { return !print_dialog(std::chrono::milliseconds(0)); },
                          kStepTimeout);
    }
};

TEST_F(Bridge, PageExportsLandInDownloadsWithTheirBytes) {
    // The exports run strictly one after another, because expect(n) waits until n saves have been
    // announced. That fixes the order of the replies and makes the second x.csv meet the first one
    // on disk. hearSaved has to finish before the first export, or its announcement could be
    // missed. The size and seed are spliced in as decimal text between two raw strings.
    service->set_page("/", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  var r = {type: 'exports', steps: []};
  async function expect(n, what, ms) {
    r.steps.push({what: what, replied: await until(function () { return saved.length >= n; }, ms)});
  }
  // Created, clicked detached and revoked in one turn.
  exportBlob('x.csv', new Blob(['\uFEFFad;soyad\r\nAy\u015Fe;Y\u0131lmaz\r\n'], {type: 'text/csv'}));
  await expect(1, 'csv', 20000);
  exportBlob('', new Blob(['bo\u015F ad']));
  await expect(2, 'empty name', 20000);
  userClick(anchor('data:text/plain,Merhaba%20d%C3%BCnya%0A', {download: 'veri.txt'}));
  await expect(3, 'data', 20000);
  exportBlobByUserClick('x.csv', new Blob(['ikinci'], {type: 'text/csv'}));
  await expect(4, 'same name', 20000);
  // Revoked at once, clicked in a later turn: the bridge still holds the Blob.
  var early = URL.createObjectURL(new Blob(['erken']));
  setTimeout(function () { anchor(early, {download: 'erken.txt'}).click(); }, 0);
  URL.revokeObjectURL(early);
  await expect(5, 'revoked before the click', 20000);
  exportBlob('rastgele.bin', new Blob([pseudoRandom()js" +
                                std::to_string(kBinarySize) + ", " + std::to_string(kSeed) +
                                R"js()], {type: 'application/octet-stream'}));
  await expect(6, 'binary', 90000);
  // Long enough for the update alert of any save that went unanswered.
  await sleep(3500);
  r.saved = saved;
  r.alerts = alerts;
  report(r);
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_app());

    // The extra 120 s leaves room for the large export, which has a limit of 90 s in the page, and
    // for the closing sleep of 3.5 s.
    auto r = wait_for_report({{"type", "exports"}}, kStepTimeout + 120s);
    ASSERT_TRUE(r) << app->stderr_text();
    // Attaches the report to any later failure in this test, cut to 2000 bytes to keep the output
    // readable.
    SCOPED_TRACE(r->dump().substr(0, 2000));
    for (const auto& s : (*r)["steps"]) EXPECT_EQ(s["replied"], true) << s["what"];
    // One reply per save, each naming its own file; no alert.
    EXPECT_EQ((*r)["saved"],
              nlohmann::json::array({in_downloads("x.csv"), in_downloads("indirilen-dosya"),
                                     in_downloads("veri.txt"), in_downloads("x (2).csv"),
                                     in_downloads("erken.txt"), in_downloads("rastgele.bin")}));
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array());
    EXPECT_TRUE(reports_matching({{"type", "alert"}}).empty());

    // Exactly these files, with exactly these bytes.
    EXPECT_EQ(downloaded(), sorted({"x.csv", "x (2).csv", "indirilen-dosya", "veri.txt",
                                    "erken.txt", "rastgele.bin"}));
    // A Blob stores its strings as UTF-8, so U+FEFF arrives as EF BB BF. The literal is split
    // before the e because a hex escape takes every hex digit that follows: \x9Fe would be read as
    // one escape, not as a byte and a letter.
    EXPECT_EQ(file_bytes(desktop->downloads() / "x.csv"),
              "\xEF\xBB\xBF"
              "ad;soyad\r\nAy\xC5\x9F"
              "e;Y\xC4\xB1lmaz\r\n");
    EXPECT_EQ(file_bytes(desktop->downloads() / "indirilen-dosya"), "bo\xC5\x9F ad");
    EXPECT_EQ(file_bytes(desktop->downloads() / "veri.txt"), "Merhaba d\xC3\xBCnya\n");
    EXPECT_EQ(file_bytes(desktop->downloads() / "x (2).csv"), "ikinci");
    EXPECT_EQ(file_bytes(desktop->downloads() / "erken.txt"), "erken");
    auto binary = file_bytes(desktop->downloads() / "rastgele.bin");
    // Fatal, because the next lines read through the optional.
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->size(), kBinarySize);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two 8 MiB
    // strings.
    EXPECT_TRUE(*binary == pseudo_random(kBinarySize, kSeed)) << "the binary export differs";

    // Each saved file was revealed; nothing else was opened.
    // The first at once, the rest together at most every 2 s.
    EXPECT_TRUE(wait_until([&] { return reveals() >= 2; }, kStepTimeout));
    EXPECT_LT(reveals(), 6u);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
}

TEST_F(Bridge, UnansweredSavesShowTheUpdateAlertOnceAndWriteNothing) {
    // First a page of a foreign host: it has the interface object, so the bridge installs, but
    // the shell refuses its calls. Then a service page whose save fails natively, because the
    // Downloads folder is gone by then: the desktop side says so, and the page at once.
    const std::string foreign = service->origin("evil.localhost") + "/__test/foreign";
    const std::string refused = origin() + "/__test/refused";
    // Shared by both pages so that they make the same export under different conditions. It
    // returns 2 s after the first alert, or after 20 s without one, so the page reports in either
    // case and the array comparison decides.
    const std::string exporting = R"js(
async function exportAndWait() {
  window.t0 = Date.now();
  exportBlob('x.csv', new Blob(['a;b\n']));
  await until(function () { return alerts.length > 0; }, 20000);
  await sleep(2000);  // a second alert would come within this
}
)js";
    // The listen attempt sits in a try because its refusal is expected; without the catch the
    // function would end there and report nothing. The report is awaited before location.href
    // changes, since leaving the page could cut the request off.
    service->set_page("/__test/foreign", page(exporting + R"js(
(async function () {
  var ready = await bridgeReady();
  var r = {type: 'foreign', ready: ready, installed: window.__dorvanOpenBridge === true};
  try { await hearSaved(); r.listen = 'ok'; } catch (e) { r.listen = String(e && e.message); }
  // Outside addresses go nowhere either.
  userClick(anchor('mailto:ali@example.com'));
  r.opened = window.open(')js" + service->origin("evil.localhost") +
                                              R"js(/yeni');
  await exportAndWait();
  r.alerts = alerts;
  r.saved = saved;
  await report(r);
  location.href = ')js" + refused + R"js(';
})();
)js"));
    // Reports that it is listening and then stops at step(1). That pause is where the test removes
    // the Downloads folder, so the export is certain to start after the folder has gone.
    service->set_page("/__test/refused", page(exporting + R"js(
(async function () {
  var ready = await bridgeReady();
  await hearSaved();
  await report({type: 'refused-ready', ready: ready});
  await step(1);
  await exportAndWait();
  report({type: 'refused', alerts: alerts, saved: saved});
})();
)js"));
    // Set before the program starts, so that the second page cannot run past step(1) as soon as it
    // loads.
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_at(foreign));

    auto f = wait_for_report({{"type", "foreign"}}, kStartTimeout + 30s);
    ASSERT_TRUE(f) << app->stderr_text();
    SCOPED_TRACE(f->dump());
    EXPECT_EQ((*f)["ready"], true);
    EXPECT_EQ((*f)["installed"], true);
    // The page stores 'ok' if listening succeeded and the error text otherwise, so finding these
    // words proves both that the call failed and why.
    EXPECT_NE((*f)["listen"].get<std::string>().find("not permitted"), std::string::npos);
    EXPECT_TRUE((*f)["opened"].is_null()) << "window.open of an https address opens no window";
    EXPECT_EQ((*f)["alerts"], nlohmann::json::array({kAlertText}));
    EXPECT_EQ((*f)["saved"], nlohmann::json::array());
    auto foreign_alerts = reports_matching({{"type", "alert"}});
    ASSERT_EQ(foreign_alerts.size(), 1u);
    EXPECT_EQ(foreign_alerts[0]["_host"], "evil.localhost");
    // The lower bound shows that the alert came from the 3 s wait running out, not from an
    // immediate failure. The upper bound leaves 5 s of slack for a slow machine.
    EXPECT_GE(foreign_alerts[0]["afterMs"].get<int>(), 3000);
    EXPECT_LT(foreign_alerts[0]["afterMs"].get<int>(), 8000);
    EXPECT_EQ(downloaded(), std::vector<std::string>{});

    auto ready = wait_for_report({{"type", "refused-ready"}});
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["ready"], true);
    // std::filesystem::remove deletes a directory only when it is empty, which the check of
    // downloaded() above has just established. It returns false if there was nothing to remove, so
    // the assertion also proves that the folder existed until now.
    ASSERT_TRUE(std::filesystem::remove(desktop->downloads()));
    set_step(1);
    auto r = wait_for_report({{"type", "refused"}}, kStepTimeout + 10s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array({kFolderAlertText}));
    EXPECT_EQ((*r)["saved"], nlohmann::json::array());
    // The list covers the whole run: entry 0 is the foreign page's alert from before and entry 1
    // is this page's. Less than 3000 ms for entry 1 means that the reported failure caused it, not
    // the wait for an answer.
    auto alerts = reports_matching({{"type", "alert"}});
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1]["_host"], "dorvan.localhost");
    EXPECT_LT(alerts[1]["afterMs"].get<int>(), 3000);

    // The folder was not made again, nothing was written in its place, nothing was opened.
    EXPECT_FALSE(std::filesystem::exists(desktop->downloads()));
    EXPECT_FALSE(std::filesystem::exists(desktop->home() / "x.csv"));
    EXPECT_EQ(desktop->xdg_open_calls(), std::vector<std::vector<std::string>>{});
}

// The bridge's wait for an answer, with the desktop side played by the page: it takes the
// bridge's own link click and object address before the bridge is installed, and sends the
// desktop's events itself (a page hears what it emits). A file being written holds the wait
// however long it takes; nothing after the click brings the update alert 3 s later, and a
// failure the desktop side reports its own alert at once.
TEST_F(Bridge, TheWaitForAnAnswerIsHeldWhileTheFileIsWritten) {
    // Each click on a link takes the next entry of plan, which plays the desktop's part for that
    // file; with plan empty a click does nothing. The replacements must be in place before the
    // bridge is evaluated. alertTimes and the alert wrapper can stand at the end because the async
    // function gives way at its first await, so the rest of the script runs before any export.
    service->set_page("/", page(R"js(
var made = [], plan = [];
var realCreate = URL.createObjectURL.bind(URL);
URL.createObjectURL = function (o) { var u = realCreate(o); made.push(u); return u; };
HTMLAnchorElement.prototype.click = function () {
  var url = this.href, next = plan.shift();
  if (next) next(url);
};
function tell(name, payload) { shell.event.emit(name, payload); }
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  var clicks = [];
  function run(name, play) {
    plan.push(function (url) { clicks.push({name: name, at: Date.now()}); play(url); });
    exportBlob(name, new Blob([name]));
  }
  // Written for 5 s, then saved.
  run('uzun.bin', function (url) {
    tell('dorvan-save-state', {url: url, state: 'writing'});
    setTimeout(function () {
      tell('dorvan-save-state', {url: url, state: 'saved', path: '/indirilenler/uzun.bin'});
      tell('dorvan-saved', {path: '/indirilenler/uzun.bin'});
    }, 5000);
  });
  // Nothing comes back.
  run('sessiz.bin', function () {});
  // Started, then failed after 2 s.
  run('bozuk.bin', function (url) {
    tell('dorvan-save-state', {url: url, state: 'writing'});
    setTimeout(function () { tell('dorvan-save-state', {url: url, state: 'failed'}); }, 2000);
  });
  await until(function () { return clicks.length >= 3 && alerts.length >= 2; }, 30000);
  await sleep(3500);
  var times = {};
  clicks.forEach(function (c) { times[c.name] = c.at; });
  report({type: 'waits', clicks: clicks.map(function (c) { return c.name; }), saved: saved,
          alerts: alerts, alertTimes: alertTimes.map(function (t) {
            return {silentMs: t - times['sessiz.bin'], brokenMs: t - times['bozuk.bin']};
          })});
})();
var alertTimes = [];
var plainAlert = window.alert;
window.alert = function (text) { alertTimes.push(Date.now()); plainAlert(text); };
)js"));
    ASSERT_NO_FATAL_FAILURE(start_app());

    auto r = wait_for_report({{"type", "waits"}}, kStepTimeout + 40s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    // One click at a time, each after the last one's file had begun or its wait had ended.
    EXPECT_EQ((*r)["clicks"], nlohmann::json::array({"uzun.bin", "sessiz.bin", "bozuk.bin"}));
    // The path is made up by the page and no file exists there. The list holds what was announced,
    // so the silent and the failed file must not appear in it.
    EXPECT_EQ((*r)["saved"], nlohmann::json::array({"/indirilenler/uzun.bin"}));
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array({kAlertText, "Dosya kaydedilemedi."}));
    ASSERT_EQ((*r)["alertTimes"].size(), 2u);
    // Every alert is reported with its distance from both clicks, and just one of the two is
    // meaningful. The first alert belongs to sessiz.bin and the second to bozuk.bin, so each is
    // read with its own key.
    const auto silent = (*r)["alertTimes"][0]["silentMs"].get<int>();
    const auto broken = (*r)["alertTimes"][1]["brokenMs"].get<int>();
    EXPECT_GE(silent, 3000);
    EXPECT_LT(silent, 4500);
    // Counted from the click: the page sends the failure after 2000 ms, and 1500 ms is allowed for
    // delivery and the alert. The silent case above has the same slack on top of its 3000 ms.
    EXPECT_GE(broken, 2000);
    EXPECT_LT(broken, 2000 + 1500);
}

TEST_F(Bridge, OutsideLinksReachTheDesktopHandler) {
    const std::string other = service->origin("evil.localhost");
    service->set_page("/__test/next", scripted_page(""));
    // The page waits for nine open requests: mailto, tel, other, blank, tel:112, the https window,
    // file, smb and the upper-case window. The further second lets a surplus one show up. The
    // same-origin click comes after the report because it replaces the document and ends this
    // script.
    service->set_page("/", page("var OTHER = '" + other + "';\n" + R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  var heard = [];
  await shell.event.listen('dorvan-open-url', function (e) { heard.push(e.payload.url); });
  var r = {type: 'links', cancelled: {}, opened: {}};
  function click(key, a) { r.cancelled[key] = !userClick(a); }
  click('mailto', anchor('mailto:ali@example.com?subject=Merhaba'));
  click('tel', anchor('tel:+905551112233'));
  click('other', anchor(OTHER + '/yol/../sayfa?q=1#k'));
  click('blank', anchor('/belge?id=7', {target: '_blank'}));
  // A programmatic click of a link in the document reaches the document listener too.
  var t = anchor('tel:112');
  document.body.appendChild(t);
  t.click();
  t.remove();
  r.opened.https = window.open(OTHER + '/pencere?a=1');
  // These reach the native side, which starts nothing for them.
  click('file', anchor('FILE:///etc/passwd'));
  click('smb', anchor('smb://sunucu/pay'));
  r.opened.upper = window.open(OTHER.replace('https:', 'HTTPS:') + '/buyuk');
  // Left to the web view.
  click('hash', anchor('#bolum'));
  click('javascript', anchor("javascript:dorvanReport({type: 'javascript-link'})"));
  await until(function () { return heard.length >= 9; }, 10000);
  await sleep(1000);
  r.heard = heard;
  r.alerts = alerts;
  await report(r);
  // Inside the application: navigates in place.
  click('same', anchor('/__test/next?from=link'));
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_app());

    auto r = wait_for_report({{"type", "links"}}, kStepTimeout + 10s);
    ASSERT_TRUE(r) << app->stderr_text();
    SCOPED_TRACE(r->dump());
    for (const char* key : {"mailto", "tel", "other", "blank", "file", "smb"}) {
        EXPECT_EQ((*r)["cancelled"][key], true) << key;
    }
    // False means that the click's default action was left in place, so the web view itself
    // follows these two links.
    EXPECT_EQ((*r)["cancelled"]["hash"], false);
    EXPECT_EQ((*r)["cancelled"]["javascript"], false);
    EXPECT_TRUE((*r)["opened"]["https"].is_null());
    EXPECT_TRUE((*r)["opened"]["upper"].is_null());
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array());

    // What the page sent: links resolved against the page, window.open addresses as given.
    const std::vector<std::string> accepted = {
        "mailto:ali@example.com?subject=Merhaba",
        "tel:+905551112233",
        other + "/sayfa?q=1#k",
        origin() + "/belge?id=7",
        "tel:112",
        other + "/pencere?a=1",
    };
    // The page's own listener hears the refused addresses as well, so this list is the six
    // accepted ones plus three that must stop at the native side.
    std::vector<std::string> sent = accepted;
    // A link's address goes through the URL parser, which lowers FILE: to file: and, above, folds
    // /yol/../sayfa into /sayfa. The window.open address is passed on as the string it was given,
    // so HTTPS keeps its capitals.
    sent.insert(sent.end(),
                {"file:///etc/passwd", "smb://sunucu/pay",
                 "HTTPS://evil.localhost:" + std::to_string(service->port()) + "/buyuk"});
    EXPECT_EQ(sorted((*r)["heard"].get<std::vector<std::string>>()), sorted(sent));
    // What the desktop was asked to open: each accepted address once, as its only argument.
    EXPECT_TRUE(
        wait_until([&] { return opened_addresses().size() >= accepted.size(); }, kStepTimeout));
    // The wait ends at six or more, so this comparison is what rejects extra, repeated or refused
    // addresses.
    EXPECT_EQ(sorted(opened_addresses()), sorted(accepted));
    EXPECT_EQ(reveals(), 0u);

    // The web view kept the links the bridge leaves alone.
    EXPECT_TRUE(wait_for_report({{"type", "hash"}, {"href", origin() + "/#bolum"}}));
    EXPECT_TRUE(wait_for_report({{"type", "javascript-link"}}));
    // A same-origin link navigates in the window; nothing is opened for it.
    EXPECT_TRUE(wait_for_report({{"type", "load"}, {"href", origin() + "/__test/next?from=link"}}));
    EXPECT_EQ(sorted(opened_addresses()), sorted(accepted));
    // Neither the _blank link nor the window.open calls may have left a second program window
    // behind.
    EXPECT_EQ(find_windows(*desktop, "Dorvan").size(), 1u);
}

TEST_F(Bridge, PrintPatternShowsThePreviewAndPrintsFromIt) {
    // The preview is found by position: the last child of body, with the bar first and the frame
    // second. The point at height 20 lies inside the 44 px bar, so the element found there shows
    // whether the preview is on top of the page. The step calls hold the script at three places so
    // that the test can look for a dialog between them.
    service->set_page("/", page(R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await report({type: 'ready', ok: true});
  await step(1);
  // The usual pattern, in one turn: the print call comes before the preview has loaded.
  var w = window.open('');
  w.document.write('<h1>Fatura</h1>');
  w.document.write('<p>Toplam: 42</p>');
  w.document.close();
  w.print();
  var wrap = document.body.lastElementChild;
  var bar = wrap.children[0], frame = wrap.children[1];
  var style = function (el) { return el.getAttribute('style'); };
  await until(function () {
    var d = frame.contentDocument;
    return d && d.querySelector('h1');
  }, 10000);
  var box = wrap.getBoundingClientRect();
  var top = document.elementFromPoint(innerWidth / 2, 20);
  await report({
    type: 'overlay', stub: typeof w, closed: w.closed, wrapTag: wrap.tagName,
    wrap: style(wrap), bar: style(bar), parts: wrap.children.length,
    barParts: Array.prototype.map.call(bar.children, function (e) { return e.tagName; }),
    title: bar.children[0].textContent, titleStyle: style(bar.children[0]),
    print: bar.children[1].textContent, printStyle: style(bar.children[1]),
    close: bar.children[2].textContent, closeStyle: style(bar.children[2]),
    frameTag: frame.tagName, frameStyle: style(frame),
    heading: frame.contentDocument.querySelector('h1').textContent,
    coversView: box.left === 0 && box.top === 0 && box.width === innerWidth &&
                box.height === innerHeight,
    onTop: top === bar || bar.contains(top)
  });
  await step(2);
  bar.children[1].click();
  await report({type: 'printed', by: 'button'});
  await step(3);
  bar.children[2].click();
  w.close();
  await report({type: 'closed', overlayGone: !document.body.contains(wrap),
                overlays: document.querySelectorAll('iframe').length, stubClosed: w.closed});
})();
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "ready"}})) << app->stderr_text();
    EXPECT_FALSE(print_dialog(std::chrono::milliseconds(0))) << "nothing printed yet";

    // The pattern's own print call, then the preview's button: each opens the program's print
    // dialog, which the test closes as a user would.
    auto print_and_close = [&](int k) {
        // Lets the page go on to the action that prints. The assertions in this lambda leave only
        // the lambda, which is why its callers wrap it in ASSERT_NO_FATAL_FAILURE.
        set_step(k);
        auto dialog = print_dialog(kStepTimeout);
        ASSERT_TRUE(dialog) << app->stderr_text();
        EXPECT_NE(dialog->id, window_id);
        ASSERT_TRUE(close_window(*desktop, dialog->id));
        // The dialog must be gone before the next step, or the next search could find this old one
        // and pass without a new print.
        EXPECT_TRUE(no_print_dialog());
    };
    {
        SCOPED_TRACE("the stub's print");
        ASSERT_NO_FATAL_FAILURE(print_and_close(1));
    }
    auto o = wait_for_report({{"type", "overlay"}});
    ASSERT_TRUE(o) << app->stderr_text();
    {
        SCOPED_TRACE(o->dump());
        // The part that both buttons share; it ends inside the border property, and each
        // expectation adds the colour and the rest. The styles are compared as attribute text, so
        // even reordering the properties fails.
        const std::string button =
            "font-size:12px;font-weight:700;padding:6px 12px;border-radius:4px;border:1px solid ";
        EXPECT_EQ((*o)["stub"], "object");
        EXPECT_EQ((*o)["closed"], false);
        EXPECT_EQ((*o)["wrapTag"], "DIV");
        EXPECT_EQ((*o)["wrap"],
                  "position:fixed;inset:0;z-index:99999;background:#F3F3F3;display:flex;"
                  "flex-direction:column;font-family:-apple-system,'Segoe UI',Helvetica,Arial,"
                  "sans-serif");
        EXPECT_EQ((*o)["bar"],
                  "height:44px;display:flex;align-items:center;gap:8px;padding:0 12px;"
                  "background:#fff;border-bottom:1px solid #e5e5e5");
        EXPECT_EQ((*o)["parts"], 2);
        EXPECT_EQ((*o)["barParts"], nlohmann::json::array({"SPAN", "BUTTON", "BUTTON"}));
        EXPECT_EQ((*o)["title"], "Yazd\xC4\xB1rma \xC3\xB6nizlemesi");
        EXPECT_EQ((*o)["titleStyle"], "font-weight:700;font-size:13px;color:#181818;flex:1");
        EXPECT_EQ((*o)["print"], "Yazd\xC4\xB1r");
        EXPECT_EQ((*o)["printStyle"],
                  button + "transparent;background:#0176D3;color:#fff;cursor:pointer");
        EXPECT_EQ((*o)["close"], "Kapat");
        EXPECT_EQ((*o)["closeStyle"],
                  button + "#c9c9c9;background:#fff;color:#0176D3;cursor:pointer");
        EXPECT_EQ((*o)["frameTag"], "IFRAME");
        EXPECT_EQ((*o)["frameStyle"], "flex:1;border:0;background:#fff;width:100%");
        EXPECT_EQ((*o)["heading"], "Fatura");
        EXPECT_EQ((*o)["coversView"], true);
        EXPECT_EQ((*o)["onTop"], true);
    }
    {
        SCOPED_TRACE("the Yazd\xC4\xB1r button");
        ASSERT_NO_FATAL_FAILURE(print_and_close(2));
        EXPECT_TRUE(wait_for_report({{"type", "printed"}}));
    }
    set_step(3);
    auto c = wait_for_report({{"type", "closed"}});
    ASSERT_TRUE(c) << app->stderr_text();
    // The page clicks the close button and then calls close() on the stub as well, so these checks
    // also cover closing a preview that has already gone.
    EXPECT_EQ((*c)["overlayGone"], true);
    EXPECT_EQ((*c)["overlays"], 0);
    EXPECT_EQ((*c)["stubClosed"], true);
    EXPECT_EQ(desktop->xdg_open_calls(), std::vector<std::vector<std::string>>{});
}

TEST_F(Bridge, WebViewDownloadsAndRepeatedEvaluation) {
    // Downloads the web view starts itself: a server's attachment, twice, and a download link to
    // an address of the service. Each ends the navigation it started, which counts as a
    // finished load, so the shell evaluates the bridge again into the same document: the page
    // counts how often the install marker is read, and a save afterwards must still happen once.
    Page attachment;
    attachment.body = "tarih;tutar\n2024-01-02;15,50\n";
    attachment.content_type = "text/csv";
    attachment.headers = {{"Content-Disposition", "attachment; filename=\"rapor.csv\""}};
    service->set_page("/__test/rapor", attachment);
    Page notes;
    notes.body = "notlar\n";
    notes.content_type = "text/plain";
    service->set_page("/__test/notlar", notes);

    // The accessor must be defined before the bridge is evaluated. The setter keeps the value and
    // the getter returns it, so the bridge sees its marker as usual while each read is counted.
    // The count is copied before the last export, so reads made during that save do not enter it.
    service->set_page("/", page(R"js(
var markerReads = 0, marker;
Object.defineProperty(window, '__dorvanOpenBridge', {
  configurable: true,
  get: function () { markerReads++; return marker; },
  set: function (v) { marker = v; }
});
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  report({type: 'ready', ok: true, reads: markerReads});
  await step(1);
  userClick(anchor('/__test/rapor'));
  await step(2);
  userClick(anchor('/__test/rapor'));
  await step(3);
  userClick(anchor('/__test/notlar', {download: 'notlar.txt'}));
  await step(4);
  var reads = markerReads;
  // The one click both of the bridge's ways could take over.
  exportBlobByUserClick('tek.csv', new Blob(['tek']));
  await until(function () { return saved.length >= 1; }, 20000);
  await sleep(3500);
  report({type: 'after', reads: reads, saved: saved, alerts: alerts});
})();
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto ready = wait_for_report({{"type", "ready"}}, kStepTimeout);
    ASSERT_TRUE(ready) << app->stderr_text();
    EXPECT_EQ((*ready)["ok"], true);
    EXPECT_EQ((*ready)["reads"], 1) << "evaluated once after the first load";

    // Entry k - 1 is the full content of the folder after step k, for example both rapor files
    // after step 2.
    const std::vector<std::vector<std::string>> expected = {
        {"rapor.csv"},
        {"rapor.csv", "rapor (2).csv"},
        {"rapor.csv", "rapor (2).csv", "notlar.txt"}};
    for (int k = 1; k <= 3; ++k) {
        set_step(k);
        // The request counts in the message help to tell a click that fetched nothing from a
        // download that was fetched but not saved.
        EXPECT_TRUE(wait_for_downloads(expected[k - 1]))
            << k << ": " << ::testing::PrintToString(downloaded()) << ", requests "
            << count_requests("/__test/rapor") << " " << count_requests("/__test/notlar") << "\n"
            << app->stderr_text();
        // Waiting for this file's reveal before the next click keeps two files from sharing one
        // call, which the exact total at the end depends on.
        EXPECT_TRUE(wait_until([&] { return reveals() >= std::size_t(k); }, kStepTimeout)) << k;
    }
    EXPECT_EQ(file_bytes(desktop->downloads() / "rapor.csv"), attachment.body);
    EXPECT_EQ(file_bytes(desktop->downloads() / "rapor (2).csv"), attachment.body);
    EXPECT_EQ(file_bytes(desktop->downloads() / "notlar.txt"), notes.body);

    set_step(4);
    auto after = wait_for_report({{"type", "after"}}, kStepTimeout + 10s);
    ASSERT_TRUE(after) << app->stderr_text();
    SCOPED_TRACE(after->dump());
    // The page stayed (its script is still running), and the shell evaluated the bridge again
    // after a download ended the navigation that started it.
    EXPECT_GE((*after)["reads"].get<int>(), 2);
    // If a second evaluation had installed its handlers again, the one click could be saved twice
    // and a second entry would appear here.
    EXPECT_EQ((*after)["saved"], nlohmann::json::array({in_downloads("tek.csv")}));
    EXPECT_EQ((*after)["alerts"], nlohmann::json::array());
    EXPECT_EQ(downloaded(), sorted({"rapor.csv", "rapor (2).csv", "notlar.txt", "tek.csv"}));
    EXPECT_EQ(file_bytes(desktop->downloads() / "tek.csv"), "tek");
    // Three downloads plus tek.csv. No wait is needed: the page slept 3.5 s after the save, longer
    // than the 2 s by which a reveal can be held back.
    EXPECT_EQ(reveals(), 4u);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dorvan::test
