// A 100 MB binary export in the real program, from the click on a download link of a Blob to
// "dorvan-saved" in the page with the file complete on disk, against the page alone reading the
// same Blob with FileReader.readAsDataURL. Also the peak extra memory of the program's own
// process during each save (VmHWM after resetting it, less the resident size at the reset).
// Rounds are interleaved (which side goes first alternates); the first is a warm-up, discarded.
// Prints one JSON object on stdout, progress on stderr.
//
//   export_bench [ROUNDS]
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "bench_stats.hpp"
#include "desktop_session.hpp"
#include "process_tree.hpp"
#include "support/service/reporter.hpp"

namespace {

using namespace std::chrono_literals;
using dorvan::bench::summarize;
using dorvan::bench::to_json;
using dorvan::bench::wait_for_new_report;

constexpr std::size_t kFileBytes = 100u * 1024u * 1024u;
// The steps of a save timed one by one in the page (see phases() below).
constexpr const char* kSteps[] = {"readMs", "stringifyMs", "emitTakenMs", "savedAfterTakenMs"};

// Random bytes, so that nothing along the way can compress or share them. The page waits for the
// open bridge (installed after load) before it makes the object URL, as a real export would.
// window.alert is replaced so that a slow save's "update the app" alert is counted instead of
// blocking the page.
const char* kExportPage = R"js(
var ROUNDS = %ROUNDS%, SIZE = %SIZE%;
var alerts = 0;
window.alert = function () { alerts++; };
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
async function go(step) {
  for (;;) {
    var t = await (await fetch('/bench/go?' + Math.random(), {cache: 'no-store'})).text();
    if (t === step) return;
    await sleep(10);
  }
}
function readAll(blob) {
  return new Promise(function (resolve, reject) {
    var r = new FileReader();
    r.onload = function () { resolve(r.result.length); };
    r.onerror = function () { reject(r.error); };
    r.readAsDataURL(blob);
  });
}
addEventListener('load', async function () {
  var shell = window.__DORVAN_SHELL__;
  if (!shell) { window.dorvanReport({type: 'export-done', error: 'no channel'}); return; }
  while (!window.__dorvanSaveFile) await sleep(10);
  var bytes = new Uint8Array(SIZE);
  for (var o = 0; o < SIZE; o += 65536) crypto.getRandomValues(bytes.subarray(o, Math.min(SIZE, o + 65536)));
  var blob = new Blob([bytes], {type: 'application/octet-stream'});
  bytes = null;
  var url = URL.createObjectURL(blob);
  var settle = null;
  await shell.event.listen('dorvan-saved', function (e) {
    if (settle) { var s = settle; settle = null; s(e.payload); }
  });
  async function save(round) {
    await window.dorvanReport({type: 'export-ready', round: round});
    await go('save-' + round);
    var a = document.createElement('a');
    a.href = url;
    a.download = 'bench-' + round + '.bin';
    document.body.appendChild(a);
    var saved = new Promise(function (r) { settle = r; });
    var t0 = performance.now();
    a.click();
    var payload = await Promise.race([saved, sleep(300000).then(function () { return null; })]);
    var ms = performance.now() - t0;
    a.remove();
    return {ms: ms, path: payload && payload.path};
  }
  async function read() {
    var t0 = performance.now();
    var length = await readAll(blob);
    return {ms: performance.now() - t0, length: length};
  }
  // Where a save's time goes: the same steps as the bridge, each timed; the emit's promise
  // settles when the native side has taken the call, the file is saved after that.
  async function phases(round) {
    var t0 = performance.now();
    var dataUrl = await new Promise(function (resolve) {
      var r = new FileReader();
      r.onload = function () { resolve(r.result); };
      r.readAsDataURL(blob);
    });
    var b64 = dataUrl.split(',')[1];
    var t1 = performance.now();
    var text = JSON.stringify({name: 'x', b64: b64});
    var t2 = performance.now();
    var saved = new Promise(function (r) { settle = r; });
    await shell.event.emit('dorvan-save-file', {name: 'direct-' + round + '.bin', b64: b64});
    var t3 = performance.now();
    var payload = await Promise.race([saved, sleep(300000).then(function () { return null; })]);
    var t4 = performance.now();
    return {readMs: t1 - t0, stringifyMs: t2 - t1, emitTakenMs: t3 - t2, savedAfterTakenMs: t4 - t3,
      path: payload && payload.path, textLength: text.length};
  }
  for (var round = 0; round <= ROUNDS; ++round) {
    var s, r;
    if (round % 2 === 0) { s = await save(round); r = await read(); }
    else { r = await read(); s = await save(round); }
    var p = await phases(round);
    await window.dorvanReport({type: 'export-round', round: round, saveMs: s.ms, path: s.path,
      readMs: r.ms, dataUrlLength: r.length, alerts: alerts, phases: p});
    await go('next-' + round);
  }
  window.dorvanReport({type: 'export-done'});
});
)js";

void say(dorvan::test::TestService& service, const std::string& step) {
    dorvan::test::Page page;
    page.body = step;
    page.content_type = "text/plain";
    service.set_page("/bench/go", page);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 7;
    auto session = dorvan::bench::DesktopSession::start();
    if (!session) return 1;
    auto& service = *session->service;
    std::string script = kExportPage;
    script.replace(script.find("%ROUNDS%"), 8, std::to_string(rounds));
    script.replace(script.find("%SIZE%"), 6, std::to_string(kFileBytes));
    dorvan::test::Page page;
    page.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>export</title>" +
                dorvan::test::reporter_script() + "<script>" + script +
                "</script></head><body>export</body></html>";
    service.set_page("/", page);
    say(service, "none");

    auto app = session->desktop->launch({DORVAN_BINARY}, session->env);
    if (!app) return 1;
    const pid_t pid = app->pid();
    std::vector<double> save_ms, read_ms, ratio, peak;
    std::map<std::string, std::vector<double>> phase_ms;
    int failures = 0, alerts = 0;
    for (int round = 0; round <= rounds; ++round) {
        auto ready = wait_for_new_report(service, "export-ready", std::size_t(round), 10min);
        if (!ready) {
            std::cerr << "export_bench: the page never got ready\n" << app->stderr_text();
            dorvan::bench::stop(std::move(app));
            return 1;
        }
        const bool peak_ok = dorvan::bench::reset_peak(pid);
        const auto rss = dorvan::bench::status_kb(pid, "VmRSS");
        say(service, "save-" + std::to_string(round));
        auto done = wait_for_new_report(service, "export-round", std::size_t(round), 10min);
        const auto hwm = dorvan::bench::status_kb(pid, "VmHWM");
        if (!done) {
            std::cerr << "export_bench: no result for round " << round << "\n";
            dorvan::bench::stop(std::move(app));
            return 1;
        }
        const std::string path =
            (*done)["path"].is_string() ? (*done)["path"].get<std::string>() : "";
        std::error_code ec;
        const bool complete =
            !path.empty() && std::filesystem::file_size(path, ec) == kFileBytes && !ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
        const auto& steps = (*done)["phases"];
        if (steps.contains("path") && steps["path"].is_string()) {
            std::filesystem::remove(steps["path"].get<std::string>(), ec);
        }
        const double s = (*done)["saveMs"].get<double>(), r = (*done)["readMs"].get<double>();
        alerts = (*done)["alerts"].get<int>();
        std::cerr << "round " << round << (round == 0 ? " (warm-up)" : "") << ": save " << s
                  << " ms, readAsDataURL " << r << " ms"
                  << (complete ? "" : ", FILE MISSING OR INCOMPLETE") << "\n";
        say(service, "next-" + std::to_string(round));
        if (round == 0) continue;
        if (!complete) {
            ++failures;
            continue;
        }
        for (const char* step : kSteps) phase_ms[step].push_back(steps.value(step, 0.0));
        save_ms.push_back(s);
        read_ms.push_back(r);
        ratio.push_back(s / r);
        if (peak_ok && rss && hwm)
            peak.push_back(double(*hwm - *rss) * 1024.0 / double(kFileBytes));
    }
    wait_for_new_report(service, "export-done", 0, 1min);
    dorvan::bench::stop(std::move(app));
    nlohmann::json steps_json = nlohmann::json::object();
    for (const auto& [step, values] : phase_ms) steps_json[step] = to_json(summarize(values));
    nlohmann::json result = {
        {"file_bytes", kFileBytes},
        {"warmup_rounds_discarded", 1},
        {"click_to_saved_ms", to_json(summarize(save_ms))},
        {"read_as_data_url_ms", to_json(summarize(read_ms))},
        {"ratio", to_json(summarize(ratio))},
        {"peak_extra_memory_of_program_process_to_file_size", to_json(summarize(peak))},
        {"failed_rounds", failures},
        {"steps_of_a_direct_save_ms", steps_json},
        {"update_alerts_shown", alerts},
    };
    std::cout << result.dump(2) << "\n";
    return 0;
}
