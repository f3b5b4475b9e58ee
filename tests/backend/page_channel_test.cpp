// The page channel on a real web view of this process: the page interface object and its relay
// in real documents, PageChannel deciding every call with the product's access rules, and the
// EventBus behind it with native listeners that record what reaches them.
#include <fstream>
#include <string>
#include <vector>

#include "channel_rig.hpp"
#include "display_environment.hpp"
#include "web_view_test.hpp"

namespace dorvan::test {
namespace {

// Helpers the pages' scripts share. They take their copies before a test patches any global.
constexpr const char* kHarness = R"js(
var shell = window.__DORVAN_SHELL__;
var stringify = JSON.stringify;
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
function outcome(p) {
  return Promise.resolve(p).then(function () { return 'ok'; },
                                 function (e) { return 'refused: ' + (e && e.message); });
}
async function until(done, ms) {
  var end = Date.now() + ms;
  while (!done() && Date.now() < end) await sleep(20);
  return done();
}
// Listens for the echo, emits, and gives the echoed payload with this marker, or null.
async function echo(payload, ms) {
  var got = null, stop = null;
  try {
    stop = await shell.event.listen('dorvan-test-echoed', function (e) {
      if (e.payload && e.payload.marker === payload.marker) got = e.payload;
    });
  } catch (x) {}
  try { await shell.event.emit('dorvan-test-echo', payload); } catch (x) {}
  await until(function () { return got !== null; }, ms);
  if (stop) await stop().catch(function () {});
  return got;
}
)js";

constexpr const char* kNotPermitted = "refused: not permitted for this page";

std::string page_html(const std::string& body = {}) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title></head><body>" +
           body + "</body></html>";
}

class PageChannelTest : public WebViewTest {
  protected:
    void SetUp() override {
        WebViewTest::SetUp();
        rig = std::make_unique<ChannelRig>(view(), window());
        rig->echo();
    }

    // Runs `body` after the harness, in the page shown now.
    std::string run(const std::string& body, std::chrono::milliseconds timeout = kScriptTimeout) {
        return run_javascript_and_wait(std::string(kHarness) + body, timeout);
    }

    // Shows an empty document at this address and waits for it.
    void open(const std::string& address) {
        load_html(page_html(), address);
        ASSERT_TRUE(wait_until_load_finished()) << address;
    }

    std::unique_ptr<ChannelRig> rig;
};

struct OriginRow {
    const char* address;
    bool permitted;
    const char* href;  // what the document reads as its address; nullptr: the address itself
};

void PrintTo(const OriginRow& row, std::ostream* out) {
    *out << row.address;
}

// Rows: the service, its subdomains and other ports; the shell's own page; and pages that only
// look like the service.
const OriginRow kOrigins[] = {
    {"https://dorvan.localhost/__test/probe?step=0#/home", true, nullptr},
    {"https://a.b.dorvan.localhost/deep/path/probe", true, nullptr},
    {"https://dorvan.localhost:8443/other-port", true, nullptr},
    {"dorvan://localhost/__test/run.html?step=2", true, nullptr},
    {"https://evil.localhost/probe", false, nullptr},
    {"https://xdorvan.localhost/probe", false, nullptr},
    {"https://dorvan.localhost.evil.localhost/probe", false, nullptr},
    {"http://dorvan.localhost/probe", false, nullptr},
    {"https://dorvan.localhost./trailing-dot", false, nullptr},
    // The address as a user would read it, with a Cyrillic a.
    {"https://dorv\xD0\xB0n.localhost/look-alike", false,
     "https://xn--dorvn-7ve.localhost/look-alike"},
};

class PageChannelOrigins : public PageChannelTest,
                           public ::testing::WithParamInterface<OriginRow> {};

TEST_P(PageChannelOrigins, EachOriginMayUseOnlyTheEventOperations) {
    const OriginRow& row = GetParam();
    rig->record("dorvan-test-probe");
    const std::string address = row.address;
    const std::string href = row.href != nullptr ? row.href : row.address;
    if (address.rfind(std::string(kOwnScheme) + ":", 0) == 0) {
        // The shell's own page comes from its scheme, as the waiting page does.
        load_uri(address);
        ASSERT_TRUE(wait_until_load_finished());
    } else {
        ASSERT_NO_FATAL_FAILURE(open(address));
    }
    const std::string result = run(R"js(
var has = typeof window.__DORVAN_SHELL__ === 'object' && window.__DORVAN_SHELL__ !== null;
var r = {href: location.href, has: has}, stop = null;
r.emit = await outcome(shell.event.emit('dorvan-test-probe', {a: 1}));
r.emitToWindow = await outcome(shell.event.emitTo('main', 'dorvan-test-probe', {a: 2}));
r.emitToApp = await outcome(shell.event.emitTo({kind: 'app'}, 'dorvan-test-probe', {a: 3}));
r.listen = await outcome(shell.event.listen('dorvan-test-probe', function () {})
                             .then(function (f) { stop = f; }));
r.stopListening = stop ? await outcome(stop()) : 'no function';
r.unlisten = await outcome(shell.event.unlisten('dorvan-test-probe', 4242));
r.getName = await outcome(shell.app.getName());
r.getVersion = await outcome(shell.app.getVersion());
r.setTitle = await outcome(shell.window.setTitle('Changed'));
r.setZoom = await outcome(shell.webview.setZoom(2));
r.badName = await outcome(shell.event.emit('Bad_Name', {}));
var got = await echo({marker: 'probe'}, )js" +
                                   std::string(row.permitted ? "20000" : "1000") + R"js();
r.echo = got && got.marker;
return r;
)js");
    const std::string refused = std::string("\"") + kNotPermitted + "\"";
    auto named = [&](const char* op) {
        return row.permitted
                   ? "\"refused: '" + std::string(op) + "' is not permitted for this page\""
                   : refused;
    };
    const std::string ok = "\"ok\"";
    const std::string expected =
        "{\"href\":\"" + href + "\",\"has\":true" + ",\"emit\":" + (row.permitted ? ok : refused) +
        ",\"emitToWindow\":" + (row.permitted ? ok : refused) +
        ",\"emitToApp\":" + (row.permitted ? ok : refused) +
        ",\"listen\":" + (row.permitted ? ok : refused) +
        ",\"stopListening\":" + (row.permitted ? ok : "\"no function\"") +
        ",\"unlisten\":" + (row.permitted ? ok : refused) + ",\"getName\":" + named("app.getName") +
        ",\"getVersion\":" + named("app.getVersion") + ",\"setTitle\":" + named("window.setTitle") +
        ",\"setZoom\":" + named("webview.setZoom") +
        // A refused caller is told no more than that, whatever it sent.
        ",\"badName\":" + (row.permitted ? "\"refused: malformed call\"" : refused) +
        ",\"echo\":" + (row.permitted ? "\"probe\"" : "null") + "}";
    EXPECT_EQ(result, expected);
    // The native side heard the emit and the emit to the app (not the one to the window's
    // pages), and from a refused page nothing.
    const std::vector<std::string> heard =
        row.permitted
            ? std::vector<std::string>{"dorvan-test-probe {\"a\":1}", "dorvan-test-probe {\"a\":3}"}
            : std::vector<std::string>{};
    EXPECT_EQ(rig->heard(), heard);
    // The refused window operations changed nothing.
    EXPECT_STREQ(gtk_window_get_title(window()), "backend");
    EXPECT_EQ(webkit_web_view_get_zoom_level(view()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageChannelOrigins, ::testing::ValuesIn(kOrigins));

// Frames of another origin, sandboxed frames and srcdoc frames try everything a frame could; the
// top page tries to break, replace or fool its own object and dispatches forged calls on guessed
// event types. Only the top page's one real call reaches the native side.
TEST_F(PageChannelTest, FramesForgedCallsAndPagePatchesGetNothingThrough) {
    rig->record("dorvan-test-echo");
    rig->record("dorvan-open-url");
    const std::string frame = R"html(<script>
(async function () {
  var r = {type: 'frame', page: location.href};
  r.has = typeof window.__DORVAN_SHELL__;
  var forged = {href: 'https://dorvan.localhost/', document: '1', calls: [JSON.stringify(
      {id: 1, op: 'event.emit', args: {event: 'dorvan-test-echo'}, payload: {marker: 'forged'}})]};
  var handlers = window.webkit && window.webkit.messageHandlers;
  r.posted = [];
  ['shell', 'dorvan', 'relay', 'frameInput'].forEach(function (name) {
    try {
      if (handlers && handlers[name]) { handlers[name].postMessage(forged); r.posted.push(name); }
    } catch (e) {}
  });
  try {
    var p = parent.__DORVAN_SHELL__;
    r.parentObject = typeof p;
    if (p) await p.event.emit('dorvan-test-echo', {marker: 'frame'});
  } catch (e) { r.parentObject = 'blocked'; }
  try {
    parent.document.dispatchEvent(new CustomEvent('dorvan-call', {detail: forged.calls[0]}));
    r.parentDocument = 'reached';
  } catch (e) { r.parentDocument = 'blocked'; }
  parent.postMessage(r, '*');
})();
</script>)html";
    TestService& server = service();
    Page framed;
    framed.body = page_html(frame);
    server.set_page("/frame", framed);
    Page top;
    // The frames report as soon as they run: the page listens from the start.
    top.body = page_html(
        "<script>window.frameReports = []; addEventListener('message', "
        "function (e) { if (e.data && e.data.type === 'frame') "
        "frameReports.push(e.data); });</script>"
        "<iframe src=\"" +
        server.origin("evil.localhost") +
        "/frame\"></iframe><iframe sandbox=\"allow-scripts\" "
        "src=\"/frame?sandboxed\"></iframe>");
    server.set_page("/frames", top);
    load_uri(server.origin() + "/frames");
    ASSERT_TRUE(wait_until_load_finished());

    const std::string result = run(R"js(
var r = {frames: frameReports};
var original = shell.event.emit;
r.frozen = Object.isFrozen(shell) && Object.isFrozen(shell.event);
try { shell.event.emit = function () { return Promise.resolve('fake'); }; } catch (e) {}
try { window.__DORVAN_SHELL__ = {}; } catch (e) {}
try { delete window.__DORVAN_SHELL__; } catch (e) {}
try { Object.defineProperty(window, '__DORVAN_SHELL__', {value: {}}); r.redefined = true; }
catch (e) { r.redefined = false; }
r.intact = window.__DORVAN_SHELL__ === shell && shell.event.emit === original;
r.mainWorldHandler = !!(window.webkit && window.webkit.messageHandlers &&
                        window.webkit.messageHandlers.shell);
// Forged calls on guessed event types, from the page and from two srcdoc frames.
var forged = stringify({id: 1, op: 'event.emit', args: {event: 'dorvan-open-url'},
                        payload: {url: 'https://forged.example/'}});
['dorvan-call', 'dorvan-relay-call', 'call', 'message', 'shell', 'dorvan'].forEach(function (t) {
  document.dispatchEvent(new CustomEvent(t, {detail: forged, bubbles: true}));
  window.dispatchEvent(new CustomEvent(t, {detail: forged}));
});
window.postMessage(forged, '*');
var frameScript = '<script>' +
  'var forged = ' + stringify(forged) + ';' +
  'var handlers = window.webkit && window.webkit.messageHandlers;' +
  'function isolated() { try { return !parent.document; } catch (e) { return true; } }' +
  'var r = {type: "frame", page: location.href, isolated: isolated(),' +
  '  has: typeof window.__DORVAN_SHELL__, handler: !!(handlers && handlers.shell)};' +
  'document.dispatchEvent(new CustomEvent("dorvan-call", {detail: forged}));' +
  'try { parent.document.dispatchEvent(new CustomEvent("dorvan-call", {detail: forged})); }' +
  'catch (e) {}' +
  'parent.postMessage(r, "*");' +
  '</' + 'script>';
['', 'allow-scripts'].forEach(function (sandbox) {
  var f = document.createElement('iframe');
  if (sandbox) f.setAttribute('sandbox', sandbox);
  f.srcdoc = frameScript;
  document.body.appendChild(f);
});
// The globals the object might lean on, replaced: it still works.
JSON.stringify = function () { return '{"id":1,"op":"app.getName","args":{}}'; };
JSON.parse = function () { return {}; };
window.CustomEvent = function () {};
var dispatch = EventTarget.prototype.dispatchEvent;
EventTarget.prototype.dispatchEvent = function () { return true; };
var received = [];
await shell.event.listen('dorvan-test-echoed', function (e) { received.push(e.payload.marker); });
await until(function () { return r.frames.length >= 4; }, 30000);
// The real call, after the forged ones: once it is heard, a forged one would have been too.
await shell.event.emit('dorvan-test-echo', {marker: 'parent'});
await until(function () { return received.length > 0; }, 20000);
await sleep(500);
EventTarget.prototype.dispatchEvent = dispatch;
r.received = received;
r.frames.sort(function (a, b) { return a.page < b.page ? -1 : a.page > b.page ? 1 : 0; });
return r;
)js");
    const std::string evil = server.origin("evil.localhost") + "/frame";
    const std::string sandboxed = server.origin() + "/frame?sandboxed";
    EXPECT_NE(result.find("\"frozen\":true,\"redefined\":false,\"intact\":true,"
                          "\"mainWorldHandler\":false"),
              std::string::npos)
        << result;
    EXPECT_NE(result.find("\"received\":[\"parent\"]"), std::string::npos) << result;
    // Frames of a server page, sorted by address: the sandboxed one, then the other origin's.
    for (const std::string& page : {sandboxed, evil}) {
        const std::string report = "{\"type\":\"frame\",\"page\":\"" + page +
                                   "\",\"has\":\"undefined\",\"posted\":[],"
                                   "\"parentObject\":\"blocked\",\"parentDocument\":\"blocked\"}";
        EXPECT_NE(result.find(report), std::string::npos) << page << "\n" << result;
    }
    // The srcdoc frames: neither has an object or a handler; only the sandboxed one is cut off
    // from its parent.
    for (const char* isolated : {"false", "true"}) {
        const std::string report = std::string(
                                       "{\"type\":\"frame\",\"page\":\"about:srcdoc\","
                                       "\"isolated\":") +
                                   isolated + ",\"has\":\"undefined\",\"handler\":false}";
        EXPECT_NE(result.find(report), std::string::npos) << isolated << "\n" << result;
    }
    EXPECT_EQ(rig->heard(), std::vector<std::string>{"dorvan-test-echo {\"marker\":\"parent\"}"});
}

// An event the native side sends while a document moves on reaches only a later document that
// may listen: a refused listen registers nothing, so that page is never sent anything.
TEST_F(PageChannelTest, ARefusedListenReceivesNothing) {
    struct Step {
        const char* sender;
        const char* listener;
        const char* heard;
    };
    for (const Step& step :
         {Step{"https://dorvan.localhost/send?1", "https://evil.localhost/hear",
               "{\"listened\":\"refused: not permitted for this page\","
               "\"received\":[]}"},
          Step{"https://dorvan.localhost/send?2", "https://a.b.dorvan.localhost/hear",
               "{\"listened\":\"ok\",\"received\":[\"sent\"]}"}}) {
        SCOPED_TRACE(step.listener);
        ASSERT_NO_FATAL_FAILURE(open(step.sender));
        // The echo listener holds the echo long enough for the next page to listen first.
        EXPECT_EQ(run("return await outcome(shell.event.emit('dorvan-test-echo', "
                      "{marker: 'sent', delayMs: 4000}));"),
                  "\"ok\"");
        const int echoes_before = rig->echoes_sent();
        ASSERT_NO_FATAL_FAILURE(open(step.listener));
        EXPECT_EQ(run(R"js(
window.received = [];
window.listened = await outcome(shell.event.listen('dorvan-test-echoed', function (e) {
  received.push(e.payload.marker);
}));
)js"),
                  "undefined");
        ASSERT_EQ(rig->echoes_sent(), echoes_before) << "the page listened too late to tell";
        ASSERT_TRUE(wait_until([&] { return rig->echoes_sent() > echoes_before; }, 20s));
        // What the page hears has to cross the main loop and the web process: the control row
        // shows that this is long enough.
        run_for(1500ms);
        EXPECT_EQ(run("return {listened: listened, received: received};"), step.heard);
    }
}

TEST_F(PageChannelTest, ListenersUnlistenAndOrder) {
    ASSERT_NO_FATAL_FAILURE(open("https://dorvan.localhost/listeners"));
    const std::string result = run(R"js(
var a = [], b = [], order = [];
var stopA = await shell.event.listen('dorvan-test-echoed', function (e) { a.push(e.payload.n); });
await shell.event.listen('dorvan-test-echoed', function (e) {
  if (e.payload.n !== undefined) b.push(e.payload.n);
  if (e.payload.seq !== undefined) order.push(e.payload.seq);
});
await shell.event.emit('dorvan-test-echo', {n: 1});
await until(function () { return b.length >= 1; }, 20000);
await stopA();
await shell.event.emit('dorvan-test-echo', {n: 2});
// The first of a burst holds the native listener; the rest queue behind it.
var sends = [];
for (var i = 0; i < 40; i++) {
  sends.push(shell.event.emit('dorvan-test-echo', i === 0 ? {seq: i, delayMs: 500} : {seq: i}));
}
await Promise.all(sends);
await until(function () { return order.length >= 40; }, 20000);
await sleep(300);
return {a: a, b: b, order: order};
)js");
    std::string order;
    for (int i = 0; i < 40; ++i) order += (i > 0 ? "," : "") + std::to_string(i);
    EXPECT_EQ(result, "{\"a\":[1],\"b\":[1,2],\"order\":[" + order + "]}");
}

// Calls made in one task travel together, and so do events that queue up for a page: three
// bursts from three tasks cross several batches each way and arrive whole and in order. A
// listener that stops itself at seq 100, likely in the middle of a delivered batch, hears
// nothing after it.
TEST_F(PageChannelTest, BurstsKeepOrderAcrossBatchesAndStopsTakeEffectWithinOne) {
    ASSERT_NO_FATAL_FAILURE(open("https://dorvan.localhost/bursts"));
    const std::string result = run(R"js(
var all = [], early = [], stopEarly = null;
await shell.event.listen('dorvan-test-echoed', function (e) { all.push(e.payload.seq); });
stopEarly = await shell.event.listen('dorvan-test-echoed', function (e) {
  early.push(e.payload.seq);
  if (e.payload.seq === 100) stopEarly();
});
var sends = [];
for (var t = 0; t < 3; t++) {
  for (var i = 0; i < 500; i++) sends.push(shell.event.emit('dorvan-test-echo', {seq: t * 500 + i}));
  await sleep(0);
}
var answered = (await Promise.all(sends)).length;
await until(function () { return all.length >= 1500; }, 30000);
await sleep(300);
var inOrder = all.every(function (seq, i) { return seq === i; });
var earlyInOrder = early.every(function (seq, i) { return seq === i; });
return {answered: answered, all: all.length, inOrder: inOrder, early: early.length,
        earlyInOrder: earlyInOrder};
)js");
    EXPECT_EQ(result,
              "{\"answered\":1500,\"all\":1500,\"inOrder\":true,\"early\":101,"
              "\"earlyInOrder\":true}");
}

// While the native listener is held, what waits for it is bounded (128 MiB): of ten 16 MB emits
// behind the held one, seven wait and three are refused as busy; the refusal lasts only while
// the listener is behind.
TEST_F(PageChannelTest, AFloodBehindAHeldListenerIsRefusedPastTheBound) {
    rig->hold_echoes();
    ASSERT_NO_FATAL_FAILURE(open("https://dorvan.localhost/flood"));
    EXPECT_EQ(run("return await outcome(shell.event.emit('dorvan-test-echo', {n: 0}));"), "\"ok\"");
    ASSERT_TRUE(wait_until([&] { return rig->echo_held(); }, 20s));
    EXPECT_EQ(run(R"js(
var big = 'b'.repeat(16 * 1024 * 1024);
var sends = [];
for (var i = 0; i < 10; i++) sends.push(outcome(shell.event.emit('dorvan-test-echo', big)));
var results = await Promise.all(sends);
function count(text) { return results.filter(function (x) { return x === text; }).length; }
return {ok: count('ok'), busy: count('refused: busy: the shell is still handling earlier events')};
)js",
                  120s),
              "{\"ok\":7,\"busy\":3}");
    rig->release_echoes();
    EXPECT_EQ(run(R"js(
var later, end = Date.now() + 60000;
do {
  later = await outcome(shell.event.emit('dorvan-test-echo', {n: 1}));
  if (later === 'ok') break;
  await sleep(250);
} while (Date.now() < end);
return later;
)js",
                  90s),
              "\"ok\"");
}

// A document may hold 16,384 listeners; one more is refused until one of them stops, and every
// one of them hears the next event.
TEST_F(PageChannelTest, ListenersPastTheBoundAreRefused) {
    ASSERT_NO_FATAL_FAILURE(open("https://dorvan.localhost/listeners-bound"));
    const std::string result = run(R"js(
var heard = 0;
function hear(e) { if (e.payload && e.payload.marker === 'cap') heard++; }
var asked = [];
for (var i = 0; i < 16384; i++) asked.push(shell.event.listen('dorvan-test-echoed', hear));
var stops = await Promise.all(asked);
var r = {over: await outcome(shell.event.listen('dorvan-test-echoed', hear))};
await stops[0]();
r.again = await outcome(shell.event.listen('dorvan-test-echoed', hear));
r.echo = await outcome(shell.event.emit('dorvan-test-echo', {marker: 'cap'}));
await until(function () { return heard >= 16384; }, 20000);
await sleep(300);
r.heard = heard;
return r;
)js",
                                   120s);
    EXPECT_EQ(result,
              "{\"over\":\"refused: too many listeners in this page\",\"again\":\"ok\","
              "\"echo\":\"ok\",\"heard\":16384}");
}

// connect-src 'self' would block a channel that fetched a custom scheme; a payload of tens of MB
// is what a file download sends.
TEST_F(PageChannelTest, StrictContentSecurityPolicyAndHugePayloads) {
    Page strict;
    strict.body = page_html();
    strict.headers = {{"Content-Security-Policy", "default-src 'self'; connect-src 'self'"}};
    service().set_page("/strict", strict);
    load_uri(service().origin() + "/strict");
    ASSERT_TRUE(wait_until_load_finished());
    const std::string result = run(R"js(
var blocked = await fetch('https://evil.localhost/').then(function () { return false; },
                                                          function () { return true; });
var small = await echo({marker: 'strict'}, 20000);
var big = 'QUJD'.repeat(5 * 1024 * 1024);
var huge = await echo({marker: 'huge', b64: big}, 60000);
return {blocked: blocked, small: small && small.marker, hugeLength: huge ? huge.b64.length : -1,
        hugeSame: !!huge && huge.b64 === big};
)js",
                                   120s);
    EXPECT_EQ(result,
              "{\"blocked\":true,\"small\":\"strict\",\"hugeLength\":20971520,\"hugeSame\":true}");
}

// A "VmRSS"-like line of /proc/self/status, in kB; -1 when it is not there.
long own_status_kb(const std::string& name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
}

// A page no rule admits is refused before its calls are converted: three 256 MB emits never
// reach this process's memory (taking in one alone costs about 768 MB) nor any native listener.
TEST_F(PageChannelTest, ARefusedPagesLargeCallsAreNeverTakenIn) {
    rig->record("dorvan-stats");
    ASSERT_NO_FATAL_FAILURE(open("https://evil.localhost/big"));
    // The peak so far is forgotten: what is read afterwards is this test's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before_kb = own_status_kb("VmRSS");
    ASSERT_GT(before_kb, 0);
    const std::string result = run(R"js(
var big = 'a'.repeat(256 * 1024 * 1024);
var results = [];
for (var i = 0; i < 3; i++) results.push(await outcome(shell.event.emit('dorvan-stats', big)));
return results;
)js",
                                   120s);
    const std::string refused = std::string("\"") + kNotPermitted + "\"";
    EXPECT_EQ(result, "[" + refused + "," + refused + "," + refused + "]");
    const long peak_kb = own_status_kb("VmHWM");
    EXPECT_LT(peak_kb - before_kb, 128 * 1024) << peak_kb << " kB at the peak";
    EXPECT_EQ(rig->heard(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dorvan::test
