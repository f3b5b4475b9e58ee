// The page channel end to end: the page interface object in real pages of each origin, the
// access rules deciding every call, and events between pages and the test build's echo
// listener ("dorvan-test-echo" comes back to every page as "dorvan-test-echoed").
//
// Test pages load their scripts from same-origin .js files (nothing inline), so the same pages
// also run under a strict Content-Security-Policy. They report to the service at an absolute
// address, which also works from the shell's own origin: there, test builds serve
// dorvan://localhost/__test/run.html, a page of the shell's own origin that loads the test
// service's /__test/local.js, so the local rule is exercised by a real local document.
#include "app_session.hpp"

namespace dorvan::test {
namespace {

using Channel = AppSession;

// Helpers every test page shares. SERVICE is the service origin; nothing here uses a global
// that a test page later replaces.
constexpr const char* kHarness = R"js(
var stringify = JSON.stringify;
var shell = window.__DORVAN_SHELL__;
function report(o) {
  o.page = o.page || location.href;
  return fetch(SERVICE + '/__report',
               {method: 'POST', mode: 'no-cors', body: stringify(o), keepalive: true})
      .catch(function () {});
}
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
function outcome(p) {
  return Promise.resolve(p).then(function () { return 'ok'; },
                                 function (e) { return 'refused: ' + (e && e.message); });
}
// Every operation the object offers, and a malformed one.
async function tryOperations() {
  var r = {}, stop = null;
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
  return r;
}
// Listens for the echo, emits, and gives the echoed payload with this marker, or null.
async function echo(payload, timeoutMs) {
  var arrived;
  var got = new Promise(function (r) { arrived = r; });
  var stop = null;
  try {
    stop = await shell.event.listen('dorvan-test-echoed', function (e) {
      if (e.payload && e.payload.marker === payload.marker) arrived(e.payload);
    });
  } catch (x) {}
  try { await shell.event.emit('dorvan-test-echo', payload); } catch (x) {}
  var result = await Promise.race([got, sleep(timeoutMs).then(function () { return null; })]);
  if (stop) await stop().catch(function () {});
  return result;
}
function step() { return Number(new URLSearchParams(location.search).get('step') || 0); }
)js";

class ChannelTest : public Channel {
  protected:
    // A page at `path` whose one script is the harness followed by `code`, served from
    // `path` + ".js" (and also at /__test/local.js when the local page is to run it).
    void serve(const std::string& path, const std::string& code,
               std::vector<std::pair<std::string, std::string>> headers = {}) {
        Page script;
        script.body = "var SERVICE = '" + origin() + "';\n" + kHarness + code;
        script.content_type = "text/javascript";
        service->set_page(path + ".js", script);
        Page page;
        page.body =
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title>"
            "<script src=\"" +
            path + ".js\"></script></head><body>" + extra_body_ + "</body></html>";
        page.headers = std::move(headers);
        service->set_page(path, page);
    }

    // Starts the program on a page that goes straight to `first`.
    void start_at(const std::string& first) {
        service->set_page("/", serve_redirect(first));
        app = launch();
        ASSERT_TRUE(app);
        ASSERT_TRUE(main_window({}, kStartTimeout)) << app->stderr_text();
    }

    std::string at(const std::string& host, const std::string& path) const {
        return service->origin(host) + path;
    }

    std::string extra_body_;

  private:
    static Page serve_redirect(const std::string& to) {
        Page page;
        page.body = "<!doctype html><meta http-equiv=\"refresh\" content=\"0;url=" + to + "\">";
        return page;
    }
};

const std::vector<std::string> kEventOperations = {"emit",   "emitToWindow",  "emitToApp",
                                                   "listen", "stopListening", "unlisten"};
const std::vector<std::string> kOtherOperations = {"getName", "getVersion", "setTitle", "setZoom"};

TEST_F(ChannelTest, EachOriginMayUseOnlyTheEventOperations) {
    // One page per origin, visited in turn; each tries every operation and the echo.
    std::vector<std::string> chain = {
        at("dorvan.localhost", "/__test/probe?step=0#/home"),
        at("a.b.dorvan.localhost", "/deep/path/__test/probe?step=1"),
        "dorvan://localhost/__test/run.html?step=2",
        at("evil.localhost", "/__test/probe?step=3"),
        at("xdorvan.localhost", "/__test/probe?step=4"),
        at("dorvan.localhost.evil.localhost", "/__test/probe?step=5"),
    };
    std::string chain_js = "var CHAIN = " + nlohmann::json(chain).dump() + ";\n";
    const std::string probe = chain_js + R"js(
(async function () {
  var has = typeof window.__DORVAN_SHELL__ === 'object' && window.__DORVAN_SHELL__ !== null;
  var ops = has ? await tryOperations() : null;
  var got = has ? await echo({marker: 'probe-' + step()}, 3000) : null;
  await report({type: 'probe', has: has, ops: ops, echo: got && got.marker});
  if (CHAIN[step() + 1]) location.href = CHAIN[step() + 1];
})();
)js";
    serve("/__test/probe", probe);
    serve("/deep/path/__test/probe", probe);
    // What the shell's own page loads.
    Page local;
    local.body = "var SERVICE = '" + origin() + "';\n" + kHarness + probe;
    local.content_type = "text/javascript";
    service->set_page("/__test/local.js", local);

    start_at(chain[0]);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool permitted = i < 3;
        auto r = wait_for_report({{"type", "probe"}, {"page", chain[i]}},
                                 i == 0 ? kStartTimeout : kStepTimeout);
        ASSERT_TRUE(r) << chain[i] << "\n" << app->stderr_text();
        SCOPED_TRACE(r->dump());
        // Every page has the object, whatever its origin.
        EXPECT_EQ((*r)["has"], true);
        const auto& ops = (*r)["ops"];
        for (const auto& op : kEventOperations) {
            const std::string result = ops.value(op, "missing");
            if (permitted) {
                EXPECT_EQ(result, "ok") << op;
            } else if (op == "stopListening") {
                EXPECT_EQ(result, "no function");  // the refused listen gave none
            } else {
                // Refused before the call is read, so the refusal does not name the operation.
                EXPECT_EQ(result, "refused: not permitted for this page") << op;
            }
        }
        for (const auto& op : kOtherOperations) {
            EXPECT_NE(ops.value(op, "").find("not permitted"), std::string::npos) << op;
        }
        // Malformed calls are refused too; a refused caller is told no more than that.
        EXPECT_NE(ops.value("badName", "").find(permitted ? "malformed" : "not permitted"),
                  std::string::npos);
        if (permitted) {
            EXPECT_EQ((*r)["echo"], "probe-" + std::to_string(i));
        } else {
            EXPECT_TRUE((*r)["echo"].is_null());
        }
    }
    // The refused window operation changed nothing.
    auto window = main_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Dorvan");
}

TEST_F(ChannelTest, FramesAndPagePatchesGetNothingThrough) {
    // A cross-origin frame and a sandboxed frame inside a service page try everything a frame
    // could: an object of their own, the relay's handler, their parent's object.
    serve("/__test/frame", R"js(
(async function () {
  var r = {type: 'frame', sandboxed: location.search === '?sandboxed'};
  r.has = typeof window.__DORVAN_SHELL__;
  var forged = {href: SERVICE + '/', document: '1', call: stringify({id: 1, op: 'event.emit',
      args: {event: 'dorvan-test-echo', payload: '{"marker":"forged"}'}})};
  try {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var names = ['shell', 'dorvan', 'relay'];
    r.posted = [];
    for (var i = 0; i < names.length; i++) {
      if (handlers && handlers[names[i]]) {
        handlers[names[i]].postMessage(forged);
        r.posted.push(names[i]);
      }
    }
  } catch (e) { r.postError = String(e); }
  try {
    var p = parent.__DORVAN_SHELL__;
    r.parentObject = typeof p;
    if (p) await p.event.emit('dorvan-test-echo', {marker: 'frame'});
  } catch (e) { r.parentObject = 'blocked'; }
  try {
    parent.document.dispatchEvent(new CustomEvent('dorvan-call', {detail: forged.call}));
    r.parentDocument = 'reached';
  } catch (e) { r.parentDocument = 'blocked'; }
  await report(r);
  parent.postMessage('frame-done', '*');
})();
)js");
    // The top page first tries to break or replace the object, then patches the globals the
    // object could depend on, and still uses it.
    extra_body_ = "<iframe src=\"" + at("evil.localhost", "/__test/frame") +
                  "\"></iframe><iframe sandbox=\"allow-scripts\" "
                  "src=\"/__test/frame?sandboxed\"></iframe>";
    serve("/__test/frames", R"js(
(async function () {
  var r = {type: 'frames'};
  var framesDone = new Promise(function (resolve) {
    var done = 0;
    addEventListener('message', function (e) { if (e.data === 'frame-done' && ++done === 2) resolve(); });
    setTimeout(resolve, 15000);
  });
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
  JSON.stringify = function () { return '{"id":1,"op":"app.getName","args":{}}'; };
  JSON.parse = function () { return {}; };
  window.CustomEvent = function () {};
  EventTarget.prototype.dispatchEvent = function () { return true; };

  var received = [];
  await shell.event.listen('dorvan-test-echoed', function (e) { received.push(e.payload.marker); });
  await framesDone;
  await shell.event.emit('dorvan-test-echo', {marker: 'parent'});
  await sleep(1500);
  r.received = received;
  await report(r);
})();
)js");
    start_at(at("dorvan.localhost", "/__test/frames"));

    auto frames = wait_for_report(
        {{"type", "frames"}, {"page", at("dorvan.localhost", "/__test/frames")}}, kStartTimeout);
    ASSERT_TRUE(frames) << app->stderr_text();
    SCOPED_TRACE(frames->dump());
    EXPECT_EQ((*frames)["frozen"], true);
    EXPECT_EQ((*frames)["redefined"], false);
    EXPECT_EQ((*frames)["intact"], true);
    EXPECT_EQ((*frames)["mainWorldHandler"], false);
    // Only the top page's own echo came back: nothing the frames sent reached the native side.
    EXPECT_EQ((*frames)["received"], nlohmann::json::array({"parent"}));

    for (const std::string& page : {at("evil.localhost", "/__test/frame"),
                                    at("dorvan.localhost", "/__test/frame?sandboxed")}) {
        auto frame = wait_for_report({{"type", "frame"}, {"page", page}});
        ASSERT_TRUE(frame) << page;
        SCOPED_TRACE(frame->dump());
        EXPECT_EQ((*frame)["has"], "undefined");
        EXPECT_EQ((*frame)["posted"], nlohmann::json::array());
        EXPECT_EQ((*frame)["parentObject"], "blocked");
        EXPECT_EQ((*frame)["parentDocument"], "blocked");
    }
}

TEST_F(ChannelTest, ARefusedListenReceivesNothing) {
    // The echo listener holds each echo for 5 s, long enough for the window to move on to the
    // next page, which listens. A foreign page is refused and hears nothing; a subdomain page,
    // the control, hears the echo that was sent while it loaded.
    std::vector<std::string> chain = {
        at("dorvan.localhost", "/__test/send?step=0"),
        at("evil.localhost", "/__test/hear?step=1"),
        at("dorvan.localhost", "/__test/send?step=2"),
        at("a.b.dorvan.localhost", "/__test/hear?step=3"),
    };
    const std::string chain_js = "var CHAIN = " + nlohmann::json(chain).dump() + ";\n";
    serve("/__test/send", chain_js + R"js(
(async function () {
  var sent = Date.now();
  await shell.event.emit('dorvan-test-echo', {marker: 'sent-' + step(), delayMs: 5000});
  location.href = CHAIN[step() + 1] + '&sent=' + sent;
})();
)js");
    serve("/__test/hear", chain_js + R"js(
(async function () {
  var received = [];
  var listened = await outcome(shell.event.listen('dorvan-test-echoed', function (e) {
    received.push(e.payload.marker);
  }));
  // How long after the send this page was listening: less than the echo's delay, or the
  // test proves nothing.
  var after = Date.now() - Number(new URLSearchParams(location.search).get('sent'));
  await sleep(8000);
  await report({type: 'heard', page: CHAIN[step()], listened: listened, received: received,
                listeningAfterMs: after});
  if (CHAIN[step() + 1]) location.href = CHAIN[step() + 1];
})();
)js");
    start_at(chain[0]);

    auto evil = wait_for_report({{"type", "heard"}, {"page", chain[1]}}, kStartTimeout);
    ASSERT_TRUE(evil) << app->stderr_text() << app->stdout_text();
    EXPECT_LT((*evil)["listeningAfterMs"].get<int>(), 4500);
    EXPECT_NE((*evil)["listened"].get<std::string>().find("not permitted"), std::string::npos);
    EXPECT_EQ((*evil)["received"], nlohmann::json::array());

    auto sub = wait_for_report({{"type", "heard"}, {"page", chain[3]}});
    ASSERT_TRUE(sub);
    EXPECT_LT((*sub)["listeningAfterMs"].get<int>(), 4500);
    EXPECT_EQ((*sub)["listened"], "ok");
    EXPECT_EQ((*sub)["received"], nlohmann::json::array({"sent-2"}));
}

TEST_F(ChannelTest, ListenersUnlistenAndOrder) {
    serve("/__test/listeners", R"js(
(async function () {
  var a = [], b = [], order = [];
  var stopA = await shell.event.listen('dorvan-test-echoed', function (e) { a.push(e.payload.n); });
  await shell.event.listen('dorvan-test-echoed', function (e) {
    b.push(e.payload.n);
    if (e.payload.seq !== undefined) order.push(e.payload.seq);
  });
  await shell.event.emit('dorvan-test-echo', {n: 1});
  while (b.length < 1) await sleep(20);
  await stopA();
  await shell.event.emit('dorvan-test-echo', {n: 2});
  // The first of a burst holds the listener for 500 ms; the rest queue behind it.
  var sends = [];
  for (var i = 0; i < 40; i++) {
    sends.push(shell.event.emit('dorvan-test-echo', i === 0 ? {seq: i, delayMs: 500} : {seq: i}));
  }
  await Promise.all(sends);
  var until = Date.now() + 15000;
  while (order.length < 40 && Date.now() < until) await sleep(50);
  await sleep(300);
  await report({type: 'listeners', a: a, b: b.filter(function (n) { return n !== undefined; }),
                order: order});
})();
)js");
    start_at(at("dorvan.localhost", "/__test/listeners"));
    auto r = wait_for_report(
        {{"type", "listeners"}, {"page", at("dorvan.localhost", "/__test/listeners")}},
        kStartTimeout);
    ASSERT_TRUE(r) << app->stderr_text();
    EXPECT_EQ((*r)["a"], nlohmann::json::array({1}));
    EXPECT_EQ((*r)["b"], nlohmann::json::array({1, 2}));
    nlohmann::json expected = nlohmann::json::array();
    for (int i = 0; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ((*r)["order"], expected);
}

TEST_F(ChannelTest, BurstsKeepOrderAcrossBatchesAndStopsTakeEffectWithinOne) {
    // Calls made in one task travel together, and so do events that queue up for a page: three
    // bursts from three tasks cross several batches each way, and must arrive whole and in
    // order. A listener that stops itself at seq 100, likely in the middle of a delivered
    // batch, hears nothing after it.
    serve("/__test/bursts", R"js(
(async function () {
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
  var until = Date.now() + 20000;
  while (all.length < 1500 && Date.now() < until) await sleep(50);
  await sleep(300);
  await report({type: 'bursts', answered: answered, all: all, early: early});
})();
)js");
    start_at(at("dorvan.localhost", "/__test/bursts"));
    auto r = wait_for_report(
        {{"type", "bursts"}, {"page", at("dorvan.localhost", "/__test/bursts")}}, kStartTimeout);
    ASSERT_TRUE(r) << app->stderr_text();
    EXPECT_EQ((*r)["answered"], 1500);
    nlohmann::json all = nlohmann::json::array(), early = nlohmann::json::array();
    for (int i = 0; i < 1500; ++i) all.push_back(i);
    for (int i = 0; i <= 100; ++i) early.push_back(i);
    EXPECT_EQ((*r)["all"], all);
    EXPECT_EQ((*r)["early"], early);
}

TEST_F(ChannelTest, StrictContentSecurityPolicyAndHugePayloads) {
    // connect-src 'self' would block any channel that fetches a custom scheme; a payload of
    // tens of MB is what a file download sends.
    serve("/__test/strict", R"js(
(async function () {
  var small = await echo({marker: 'strict'}, 5000);
  var big = 'QUJD'.repeat(5 * 1024 * 1024);
  var started = Date.now();
  var huge = await echo({marker: 'huge', b64: big}, 60000);
  await report({type: 'strict', small: small && small.marker,
                hugeLength: huge ? huge.b64.length : -1, hugeSame: !!huge && huge.b64 === big,
                ms: Date.now() - started});
})();
)js",
          {{"Content-Security-Policy", "default-src 'self'; connect-src 'self'"}});
    start_at(at("dorvan.localhost", "/__test/strict"));
    auto r =
        wait_for_report({{"type", "strict"}, {"page", at("dorvan.localhost", "/__test/strict")}},
                        kStartTimeout + 60s);
    ASSERT_TRUE(r) << app->stderr_text();
    EXPECT_EQ((*r)["small"], "strict");
    EXPECT_EQ((*r)["hugeLength"], 20 * 1024 * 1024);
    EXPECT_EQ((*r)["hugeSame"], true);
}

}  // namespace
}  // namespace dorvan::test
