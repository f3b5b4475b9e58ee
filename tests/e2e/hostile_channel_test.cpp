// Hostile pages against the page channel, end to end: what a page does, one row each, and what
// must be observed of the real binary. The rows run one after another in one window: each page
// waits for the test to serve its step, does its part, reports and moves on to the next row's
// address, so the test can act before a row (and halfway through one, when the row asks).
#include <functional>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/tray_host/tray_host.hpp"

namespace dorvan::test {
namespace {

// Helpers of the rows' pages, after the bridge harness. They reach the service at the page's
// origin: a relative address would keep the userinfo a page's address may have, and fetch
// refuses addresses with userinfo.
constexpr const char* kRowHarness = R"js(
report = function (o) {
  var body = JSON.stringify(o);
  return fetch(location.origin + '/__report', {method: 'POST', body: body, keepalive: true})
    .catch(function () {});
};
async function step(k) {
  var end = Date.now() + 120000;
  while (Date.now() < end) {
    try {
      var r = await fetch(location.origin + '/__test/step', {cache: 'no-store'});
      if (Number(await r.text()) >= k) return true;
    } catch (e) {}
    await sleep(100);
  }
  return false;
}
function outcome(p) {
  return Promise.resolve(p).then(function () { return 'ok'; },
                                 function (e) { return 'refused: ' + (e && e.message); });
}
function count(list, text) {
  return list.filter(function (r) { return r === text; }).length;
}
)js";

const std::string kBellLabel = "\xF0\x9F\x94\x94 Bildirimler";
const std::string kTodoLabel = "\xE2\x9C\x94 ToDo Panosu";
constexpr std::size_t kBellEntry = 8, kTodoEntry = 5;

class HostileChannel : public BridgeSession {
  protected:
    void SetUp() override {
        BridgeSession::SetUp();
        if (HasFatalFailure()) return;
        tray = TrayHost::start(*desktop);
        ASSERT_TRUE(tray);
    }
    void TearDown() override {
        BridgeSession::TearDown();
        tray.reset();
    }

    struct Row {
        std::string does;     // what the page does
        std::string address;  // where the page is
        // The page's part, the body of an async function whose result is reported. It may call
        // `await midway()` once, to let the test look before it goes on.
        std::string script;
        std::function<void()> before = {};
        std::function<void()> at_midway = {};
        // What must be observed, given the page's report.
        std::function<void(const nlohmann::json&)> observe = {};
    };

    // Serves each row's page and runs them in order in the one window.
    void run(const std::vector<Row>& rows) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::string next = k + 1 < rows.size() ? rows[k + 1].address : "";
            const std::string script = "var ROW = " + std::to_string(k) +
                                       ", NEXT = " + nlohmann::json(next).dump() + ";\n" +
                                       kRowHarness + R"js(
function midway() {
  return report({type: 'midway', row: ROW}).then(function () { return step(2 * ROW + 1); });
}
(async function () {
  await step(2 * ROW);
  var result;
  try {
    result = await (async function () {
)js" + rows[k].script + R"js(
    })();
  } catch (e) {
    result = {thrown: String(e)};
  }
  result = result || {};
  result.type = 'row';
  result.row = ROW;
  result.href = location.href;
  await report(result);
  if (NEXT) location.href = NEXT;
})();
)js";
            service->set_page(path_of(k), page(script));
        }
        start_at(rows[0].address);
        if (HasFatalFailure()) return;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row& row = rows[k];
            SCOPED_TRACE(row.does);
            const int n = static_cast<int>(k);
            if (row.before) row.before();
            set_step(2 * n);
            if (row.at_midway) {
                ASSERT_TRUE(wait_for_report({{"type", "midway"}, {"row", n}}, kStartTimeout))
                    << app->stderr_text();
                row.at_midway();
                set_step(2 * n + 1);
            }
            auto report = wait_for_report({{"type", "row"}, {"row", n}}, kStartTimeout + 60s);
            ASSERT_TRUE(report) << app->stderr_text();
            SCOPED_TRACE(report->dump().substr(0, 2000));
            EXPECT_FALSE(report->contains("thrown"));
            if (row.observe) row.observe(*report);
        }
    }

    static std::string path_of(std::size_t k) { return "/__test/row-" + std::to_string(k); }
    std::string at(const std::string& host, std::size_t k) const {
        return service->origin(host) + path_of(k);
    }

    // The tray's two counter labels, bell first, once they are as expected (or as they are when
    // the time is up).
    std::pair<std::string, std::string> labels_once(const std::string& bell,
                                                    const std::string& todo) {
        auto item = tray->wait_for_item(kStepTimeout);
        if (!item) return {};
        std::pair<std::string, std::string> seen;
        wait_until(
            [&] {
                auto entries = tray->menu(*item);
                if (!entries || entries->size() <= kBellEntry) return false;
                seen = {(*entries)[kBellEntry].label, (*entries)[kTodoEntry].label};
                return seen == std::pair{bell, todo};
            },
            kStepTimeout);
        return seen;
    }

    std::unique_ptr<TrayHost> tray;
};

// A foreign page's save is refused by the channel (the backend's page channel tests hold the
// channel's own rules); here what the user sees of it: the bridge tells them, and nothing is
// saved or opened.
TEST_F(HostileChannel, ARefusedPagesSaveIsToldToTheUser) {
    const std::vector<Row> rows = {
        {"a foreign page saves a file: the refused post still settles the call, and the user is "
         "told",
         at("evil.localhost", 0),
         R"js(
      await bridgeReady();
      exportBlob('refused.txt', new Blob(['not saved']));
      await until(function () { return alerts.length > 0; }, 15000);
      return {alerts: alerts};
)js",
         {},
         {},
         [&](const nlohmann::json& r) {
             EXPECT_EQ(r["alerts"], nlohmann::json::array({kAlertText}));
             EXPECT_EQ(downloaded(), std::vector<std::string>{});
         }},
    };
    run(rows);
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{});
}

// A permitted page's count beyond the range of a double counts 0 in the tray (the channel's
// bounds on queued events and listeners are held by the backend's page channel tests).
TEST_F(HostileChannel, ACountBeyondTheRangeOfADoubleCountsZero) {
    const std::vector<Row> rows = {
        {"a page reports counts, then a count beyond the range of a double",
         at("dorvan.localhost", 0),
         R"js(
      await shell.event.emit('dorvan-stats', {bell: 5, todo: 3});
      await midway();
      var counts = {bell: JSON.rawJSON('1e400'), todo: 2};
      var result = await outcome(shell.event.emit('dorvan-stats', counts));
      return {sent: JSON.stringify(counts), result: result};
)js",
         {},
         [&] {
             EXPECT_EQ(
                 labels_once(kBellLabel + " (5)", kTodoLabel + " \xE2\x80\xA2 bug\xC3\xBCn 3"),
                 std::pair(kBellLabel + " (5)", kTodoLabel + " \xE2\x80\xA2 bug\xC3\xBCn 3"));
         },
         [&](const nlohmann::json& r) {
             EXPECT_EQ(r["sent"], R"({"bell":1e400,"todo":2})");
             EXPECT_EQ(r["result"], "ok");
             EXPECT_EQ(labels_once(kBellLabel, kTodoLabel + " \xE2\x80\xA2 bug\xC3\xBCn 2"),
                       std::pair(kBellLabel, kTodoLabel + " \xE2\x80\xA2 bug\xC3\xBCn 2"));
         }},
    };
    run(rows);
}

}  // namespace
}  // namespace dorvan::test
