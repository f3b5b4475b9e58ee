// The page channel end to end: the page interface object in real pages of each origin, the
// access rules deciding every call, and events between pages and the test build's echo
// listener ("dorvan-test-echo" comes back to every page as "dorvan-test-echoed").
//
// Test pages load their scripts from same-origin .js files (nothing inline), so the same pages
// also run under a strict Content-Security-Policy. They report to the service at an absolute
// address, which also works from the shell's own origin: there, test builds serve
// dorvan://localhost/__test/run.html, a page of the shell's own origin that loads the test
// service's /__test/local.js, so the local rule is exercised by a real local document.
#include <nlohmann/json.hpp>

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
            path + ".js\"></script></head><body></body></html>";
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
    // The origins one by one, with every look-alike, are the backend's page channel tests;
    // here the real program's rules and echo listener, for a page of each kind.
    std::vector<std::string> chain = {
        at("dorvan.localhost", "/__test/probe?step=0#/home"),
        "dorvan://localhost/__test/run.html?step=1",
        at("evil.localhost", "/__test/probe?step=2"),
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
    // What the shell's own page loads.
    Page local;
    local.body = "var SERVICE = '" + origin() + "';\n" + kHarness + probe;
    local.content_type = "text/javascript";
    service->set_page("/__test/local.js", local);

    start_at(chain[0]);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool permitted = i < 2;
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

}  // namespace
}  // namespace dorvan::test
