// Start-up, memory and channel figures of the real binary on a private desktop against the https
// test service, each paired with its reference where it has one. Prints one JSON object on stdout,
// progress on stderr.
//
//   desktop_bench [ROUNDS] [--echo-only [BINARY]]
//
// --echo-only skips start-up and memory and runs only the channel figures, against BINARY when
// given (so two builds can be compared back to back on the same desktop).
//
// Start-up and memory: launch -> the start page's load event, then the PSS of the whole process
// tree 5 s later, for dorvan-desktop and for bare_window on the same page, window size and
// environment. Rounds are interleaved (the order alternates); the first is a warm-up, discarded.
// Channel: one page emits "dorvan-test-echo" and awaits "dorvan-test-echoed" 1,000 times one at
// a time (latency), then 1,000 at once (throughput, loss, order); the first round is a warm-up.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "bench_stats.hpp"
#include "desktop_session.hpp"
#include "process_tree.hpp"
#include "support/rig/desktop.hpp"
#include "support/service/demo_page.hpp"
#include "support/service/test_service.hpp"

namespace {

using namespace std::chrono_literals;
using dorvan::bench::count_reports;
using dorvan::bench::stop;
using dorvan::bench::summarize;
using dorvan::bench::to_json;
using dorvan::bench::wait_for_new_report;
using dorvan::bench::wall_ms;
using dorvan::test::Desktop;
using dorvan::test::Process;
using dorvan::test::TestService;

// A launch that has not reported its load event within this time fails its round, and main then
// ends the run.
constexpr auto kLoadTimeout = 90s;
// The result keys that end in 5s_after_load carry this number in their names, so the two have to
// change together.
constexpr auto kSettle = 5s;

// The demo workspace, plus a report of the load event's wall-clock time: the page's own clock is
// the same clock the driver reads at launch, and the report's trip back is not counted.
std::string start_page() {
    std::string page = dorvan::test::demo_workspace_page();
    const std::string probe =
        "<script>addEventListener('load', function () { window.dorvanReport({type: "
        "'bench-load', wall: Date.now(), sinceNavigation: performance.now()}); });</script>";
    // The last closing tag is the one searched for, so the same text inside an earlier script does
    // not attract the probe. A page without the tag gets the probe at its end.
    const auto at = page.rfind("</body>");
    page.insert(at == std::string::npos ? page.size() : at, probe);
    return page;
}

// The figures of one launch. Both memory totals are sums over the process tree, in units of 1024
// kB.
struct Sample {
    double load_ms = 0;
    double pss_mb = 0;
    // Memory no other process shares: steady where PSS moves with whatever else maps the same
    // libraries on a shared machine.
    double private_dirty_mb = 0;
    nlohmann::json processes = nlohmann::json::object();  // name -> PSS MB
};

// Launches one program, waits for its load report, lets it settle, reads its memory and ends it.
// Gives nothing when the launch fails or no report arrives. Both sides of a ratio go through here,
// so they are timed and measured alike.
std::optional<Sample> measure(const Desktop& desktop, const TestService& service,
                              const std::vector<std::string>& argv,
                              const std::vector<std::string>& env) {
    // Counted before the launch: both programs send the same report type, and a report left from
    // the previous launch would otherwise end the wait at once.
    const std::size_t seen = count_reports(service, "bench-load");
    // Read before the launch, so creating the process is part of the figure.
    const double launched = wall_ms();
    auto app = desktop.launch(argv, env);
    if (!app) return std::nullopt;
    auto report = wait_for_new_report(service, "bench-load", seen, kLoadTimeout);
    if (!report) {
        std::cerr << "desktop_bench: no load from " << argv[0] << "\n" << app->stderr_text();
        // A program that never loaded is ended too, or it would still be using the machine
        // afterwards.
        stop(std::move(app));
        return std::nullopt;
    }
    Sample sample;
    // Both values are milliseconds since the Unix epoch, so they subtract directly. Date.now()
    // gives whole milliseconds, and a clock adjustment between the two readings would show up in
    // the result.
    sample.load_ms = (*report)["wall"].get<double>() - launched;
    std::this_thread::sleep_for(kSettle);
    long total = 0;
    for (const auto& member : dorvan::bench::process_tree(app->pid())) {
        // A process that gives no reading, for instance because it has just exited, counts as 0
        // and does not fail the round.
        const long kb = dorvan::bench::pss_kb(member.pid).value_or(0);
        total += kb;
        sample.private_dirty_mb +=
            double(dorvan::bench::rollup_kb(member.pid, "Private_Dirty").value_or(0)) / 1024.0;
        const double mb = double(kb) / 1024.0;
        // Processes of the same name share one entry: two of 40 and 60 MB are shown as 100.
        sample.processes[member.name] = sample.processes.value(member.name, 0.0) + mb;
    }
    sample.pss_mb = double(total) / 1024.0;
    // Ended before returning, so the next measurement does not run beside this program.
    stop(std::move(app));
    return sample;
}

// Each echo is matched to its sender by sequence number, so the order of arrival does not matter
// for the round trips. Round 0 uses 1000000 to 1000999 one at a time and 1500000 to 1500999 in the
// burst, and round 1 starts at 2000000. A late echo from an earlier part therefore lies below the
// burst's base and is filtered out. A lost event is left out of the median but its wait stays in
// the mean, where one 60 s timeout adds 60 ms over 1000 events. A burst that times out reports a
// rate of 0.
const char* kEchoPage = R"js(
var ROUNDS = %ROUNDS%, N = 1000, TIMEOUT_MS = 60000;
function median(a) { var s = a.slice().sort(function (x, y) { return x - y; });
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; }
addEventListener('load', async function () {
  var shell = window.__DORVAN_SHELL__;
  if (!shell) { window.dorvanReport({type: 'echo-done', error: 'no channel'}); return; }
  var pending = new Map(), received = [];
  await shell.event.listen('dorvan-test-echoed', function (e) {
    var seq = e.payload && e.payload.seq;
    received.push(seq);
    var settle = pending.get(seq);
    if (settle) { pending.delete(seq); settle(performance.now()); }
  });
  function back(seq) { return new Promise(function (r) { pending.set(seq, r); }); }
  function timeout() { return new Promise(function (r) { setTimeout(function () { r(null); }, TIMEOUT_MS); }); }
  for (var round = 0; round <= ROUNDS; ++round) {
    var base = (round + 1) * 1000000, rtts = [], lost = 0, sequentialStart = performance.now();
    for (var i = 0; i < N; ++i) {
      var t0 = performance.now(), p = back(base + i);
      await shell.event.emit('dorvan-test-echo', {seq: base + i});
      var t1 = await Promise.race([p, timeout()]);
      if (t1 === null) { ++lost; pending.delete(base + i); } else rtts.push(t1 - t0);
    }
    // performance.now() is coarsened to whole milliseconds here: the mean has finer grain.
    var meanMs = (performance.now() - sequentialStart) / N;
    base += 500000; received.length = 0;
    var start = performance.now(), all = [];
    for (var j = 0; j < N; ++j) { all.push(back(base + j)); shell.event.emit('dorvan-test-echo', {seq: base + j}); }
    var done = await Promise.race([Promise.all(all), timeout()]);
    var elapsed = performance.now() - start, inOrder = true, burst = [];
    for (var k = 0; k < received.length; ++k) if (received[k] >= base) burst.push(received[k]);
    for (var m = 0; m < burst.length; ++m) if (burst[m] !== base + m) { inOrder = false; break; }
    pending.clear();
    await window.dorvanReport({type: 'echo-round', round: round, medianMs: median(rtts), meanMs: meanMs,
      minMs: Math.min.apply(null, rtts), maxMs: Math.max.apply(null, rtts), lostSequential: lost,
      burstEventsPerSecond: done ? N / (elapsed / 1000) : 0, burstReceived: burst.length,
      burstInOrder: inOrder && burst.length === N});
  }
  window.dorvanReport({type: 'echo-done'});
});
)js";

// Serves the echo page, runs the binary once against it and gathers the rounds it reported.
// Failures come back as an object with an "error" member, so the caller can still print its other
// figures.
nlohmann::json echo_bench(const Desktop& desktop, TestService& service,
                          const std::vector<std::string>& env, int rounds,
                          const std::string& binary) {
    std::string script = kEchoPage;
    // The 8 is the length of the %ROUNDS% placeholder. The page counts from 0 up to and including
    // this number, so 7 gives the warm-up and seven measured rounds.
    script.replace(script.find("%ROUNDS%"), 8, std::to_string(rounds));
    dorvan::test::Page page;
    page.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>echo</title>" +
                dorvan::test::reporter_script() + "<script>" + script +
                "</script></head><body>echo</body></html>";
    // Replaces the start page at the same address, so the start-up rounds have to be over by now.
    service.set_page("/", page);
    const std::size_t seen = count_reports(service, "echo-done");
    auto app = desktop.launch({binary}, env);
    if (!app) return {{"error", "launch failed"}};
    // The limit covers all rounds together. Each event lost in the one-at-a-time part holds the
    // page for a minute, so about twenty of them use it up.
    auto done = wait_for_new_report(service, "echo-done", seen, std::chrono::minutes(20));
    // Copied now because stop() takes ownership of the process object.
    std::string errors = app->stderr_text();
    stop(std::move(app));
    if (!done) return {{"error", "no echo-done report"}, {"stderr", errors}};
    if (done->contains("error")) return {{"error", (*done)["error"]}};

    std::vector<double> medians, means, rates, worst;
    int lost = 0, out_of_order_rounds = 0, short_bursts = 0;
    for (const auto& r : service.reports()) {
        // Round 0 is the warm-up, and a report without a round number is dropped with it. Nothing
        // here separates one run's rounds from another's, so this relies on one echo run per
        // service.
        if (r.value("type", "") != "echo-round" || r.value("round", 0) == 0) continue;
        medians.push_back(r["medianMs"].get<double>());
        means.push_back(r["meanMs"].get<double>());
        worst.push_back(r["maxMs"].get<double>());
        rates.push_back(r["burstEventsPerSecond"].get<double>());
        lost += r["lostSequential"].get<int>();
        if (!r["burstInOrder"].get<bool>()) ++out_of_order_rounds;
        // 1000 has to match N in the page. A burst with more echoes than that is counted as well
        // as one with fewer.
        if (r["burstReceived"].get<int>() != 1000) ++short_bursts;
    }
    return {{"events_per_round", 1000},
            {"warmup_rounds_discarded", 1},
            {"round_trip_median_ms", to_json(summarize(medians))},
            {"round_trip_mean_ms", to_json(summarize(means))},
            {"round_trip_max_ms", to_json(summarize(worst))},
            {"burst_events_per_second", to_json(summarize(rates))},
            {"lost_sequential", lost},
            {"bursts_short", short_bursts},
            {"bursts_out_of_order", out_of_order_rounds}};
}

}  // namespace

int main(int argc, char** argv) {
    // The number of rounds that count. The warm-up comes on top, so 7 means eight launches of each
    // program. The number has to be given before --echo-only can be, since the option is looked
    // for only in second place.
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 7;
    const bool echo_only = argc > 2 && std::string(argv[2]) == "--echo-only";
    // A binary named on the command line is used for the channel figures alone; start-up and
    // memory use the build's own program.
    const std::string echo_binary = echo_only && argc > 3 ? argv[3] : DORVAN_BINARY;
    auto session = dorvan::bench::DesktopSession::start();
    if (!session) return 1;
    auto& service = session->service;
    auto& desktop = session->desktop;
    const auto& env = session->env;
    dorvan::test::Page page;
    page.body = start_page();
    service->set_page("/", page);

    const std::vector<std::string> program = {DORVAN_BINARY};
    // The part after # stays in the browser and is not sent to the server, so this window requests
    // "/" and gets the page set above. The last two arguments make it accept the test certificate
    // for that host.
    const std::vector<std::string> bare = {BARE_WINDOW_BINARY, service->origin() + "/#/home",
                                           session->tls.cert_pem, "dorvan.localhost"};

    std::vector<double> load_program, load_bare, pss_program, pss_bare, dirty_program, dirty_bare;
    nlohmann::json last_program, last_bare;
    for (int round = 0; !echo_only && round <= rounds; ++round) {
        std::optional<Sample> a, b;
        // Swapping the order keeps either side from always running second, with files already
        // cached by the other.
        if (round % 2 == 0) {
            a = measure(*desktop, *service, program, env);
            b = measure(*desktop, *service, bare, env);
        } else {
            b = measure(*desktop, *service, bare, env);
            a = measure(*desktop, *service, program, env);
        }
        // One failed side ends the run without a result. It also keeps the series equally long,
        // with the same index meaning the same round, which ratios() depends on.
        if (!a || !b) return 1;
        std::cerr << "round " << round << (round == 0 ? " (warm-up)" : "") << ": program "
                  << a->load_ms << " ms " << a->pss_mb << " MB, bare " << b->load_ms << " ms "
                  << b->pss_mb << " MB\n";
        if (round == 0) continue;
        load_program.push_back(a->load_ms);
        load_bare.push_back(b->load_ms);
        pss_program.push_back(a->pss_mb);
        pss_bare.push_back(b->pss_mb);
        dirty_program.push_back(a->private_dirty_mb);
        dirty_bare.push_back(b->private_dirty_mb);
        // Overwritten each round, so the breakdown by process is that of the last round and not a
        // median.
        last_program = a->processes;
        last_bare = b->processes;
    }
    // The ratio is the median of the per-round ratios, not the ratio of the medians. With 300,
    // 400, 500 against 200, 200, 500 the rounds give 1.5, 2 and 1, so 1.5 is reported, where the
    // medians alone would give 2.
    nlohmann::json result = {
        {"warmup_rounds_discarded", 1},
        {"launch_to_load_ms",
         {{"program", to_json(summarize(load_program))},
          {"bare_window", to_json(summarize(load_bare))},
          {"ratio", to_json(summarize(dorvan::bench::ratios(load_program, load_bare)))}}},
        {"tree_pss_mb_5s_after_load",
         {{"program", to_json(summarize(pss_program))},
          {"bare_window", to_json(summarize(pss_bare))},
          {"ratio", to_json(summarize(dorvan::bench::ratios(pss_program, pss_bare)))},
          {"last_round_by_process", {{"program", last_program}, {"bare_window", last_bare}}}}},
        {"tree_private_dirty_mb_5s_after_load",
         {{"program", to_json(summarize(dirty_program))},
          {"bare_window", to_json(summarize(dirty_bare))},
          {"ratio", to_json(summarize(dorvan::bench::ratios(dirty_program, dirty_bare)))}}},
    };
    // With no start-up rounds the object above holds only zeros and nulls, which would read as
    // measurements, so it is emptied.
    if (echo_only) result = nlohmann::json::object();
    std::cerr << "channel echo...\n";
    result["channel_echo"] = echo_bench(*desktop, *service, env, rounds, echo_binary);
    std::cout << result.dump(2) << "\n";
    return 0;
}
