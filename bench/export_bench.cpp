// Exports in the real program, which stream a page's Blob through the web view's downloads:
//
//  - 100 MB: click on a download link of the Blob to "dorvan-saved" in the page, file complete
//    on disk, against the page reading the same Blob with FileReader.readAsDataURL;
//  - 1 GiB: the same click to "dorvan-saved", against `cp` of a file of that size into the same
//    Downloads folder (run by this process; both sides warm: the Blob in memory, the file in the
//    page cache, nothing synced);
//  - the peak extra memory of the program's own process during each export (VmHWM after
//    resetting it, less the resident size at the reset);
//  - the largest export saved byte-identical: 4 GiB first, smaller sizes only if that fails.
//
// Every export is a pseudo-random pattern (xorshift32 from a seed, made in the page), which this
// process regenerates to compare the saved file byte for byte; each file is removed after its
// round. The page reports the time to "dorvan-save-state" writing and from there to "dorvan-saved",
// heard through the shell's event.listen. The two sides of a ratio alternate which goes first;
// the first round of each size is a warm-up, discarded. Prints one JSON object on stdout,
// progress on stderr.
//
//   export_bench [ROUNDS_100MB [ROUNDS_1GIB [ROUNDS_LARGEST]]]     (defaults 7, 3, 1)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "bench_stats.hpp"
#include "desktop_session.hpp"
#include "process_tree.hpp"
#include "support/service/reporter.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using dorvan::bench::summarize;
using dorvan::bench::to_json;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1u << 20;
constexpr std::uint64_t kGiB = kMiB << 10;
constexpr std::uint64_t kSmallBytes = 100 * kMiB;
constexpr std::uint64_t kLargeBytes = kGiB;
// Tried in this order until one is saved whole.
constexpr std::uint64_t kLargestTries[] = {4 * kGiB, 3 * kGiB, 2 * kGiB};
// The page makes a Blob of one Blob per part of this size. Typed arrays handed to one Blob
// constructor together become one part, and this web view saves no part of 2 GiB or more (at
// 2 GiB its download is cancelled, at 3 GiB it stops after 2 GiB written; 2 GiB less 1 MiB is
// saved whole), while a part of 4 GiB ends the web process as the Blob is built.
constexpr std::uint64_t kPartBytes = 256 * kMiB;

// A command loop: the page polls /bench/go for "ID WORD ARGS..." and answers each new ID with an
// "answer" report. After a reload (its web process ended) it skips the command it finds and
// reports "page-ready" again, so a command that crashed the page is not run twice.
// window.alert is replaced so that the bridge's "update the app" alert is counted instead of
// blocking the page.
const char* kExportPage = R"js(
var alerts = 0;
window.alert = function () { alerts++; };
function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
async function command() {
  var words = (await (await fetch('/bench/go?' + Math.random(), {cache: 'no-store'})).text()).split(' ');
  return {id: +words[0], args: words.slice(1)};
}
// xorshift32, little-endian words; the bench regenerates it from the seed to check the file.
function fill(words, x) {
  for (var i = 0; i < words.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x; }
  return x;
}
var blob = null, url = null, pending = null;
function drop() {
  if (url) URL.revokeObjectURL(url);
  blob = null; url = null;
}
// One Blob per part, then a Blob of those.
function make(size, part, seed) {
  drop();
  var t0 = performance.now(), parts = [], x = seed;
  for (var at = 0; at < size; at += part) {
    var words = new Uint32Array(Math.min(part, size - at) / 4);
    x = fill(words, x);
    parts.push(new Blob([words]));
  }
  blob = new Blob(parts, {type: 'application/octet-stream'});
  parts = null;
  url = URL.createObjectURL(blob);
  return {bytes: blob.size, makeMs: performance.now() - t0};
}
async function save(name, timeoutMs) {
  var a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  var saved = new Promise(function (r) { pending = {settle: r, started: null}; });
  var alertsBefore = alerts, t0 = performance.now();
  a.click();
  var s = await Promise.race([saved, sleep(timeoutMs).then(function () { return null; })]);
  var started = pending.started;
  pending = null;
  a.remove();
  if (s && s.failed) {
    return {error: 'the save failed after ' + Math.round(s.at - t0) + ' ms' +
      (started === null ? '' : ', started at ' + Math.round(started - t0) + ' ms'),
      alerts: alerts - alertsBefore};
  }
  return {savedMs: s && s.at - t0, startedMs: started === null ? null : started - t0,
    path: s && s.path, alerts: alerts - alertsBefore};
}
function read() {
  return new Promise(function (resolve, reject) {
    var t0 = performance.now(), r = new FileReader();
    r.onload = function () { resolve({readMs: performance.now() - t0, length: r.result.length}); };
    r.onerror = function () { reject(r.error); };
    r.readAsDataURL(blob);
  });
}
addEventListener('load', async function () {
  var shell = window.__DORVAN_SHELL__;
  if (!shell) { window.dorvanReport({type: 'page-ready', error: 'no channel'}); return; }
  while (!window.__dorvanSaveFile) await sleep(10);
  await shell.event.listen('dorvan-save-state', function (e) {
    var state = e.payload && e.payload.state;
    if (state === 'writing' && pending && pending.started === null) {
      pending.started = performance.now();
    }
    if (state === 'failed' && pending) pending.settle({failed: true, at: performance.now()});
  });
  await shell.event.listen('dorvan-saved', function (e) {
    if (pending) pending.settle({at: performance.now(), path: e.payload && e.payload.path});
  });
  var last = (await command()).id;
  await window.dorvanReport({type: 'page-ready'});
  for (;;) {
    var c = await command();
    if (c.id === last) { await sleep(5); continue; }
    last = c.id;
    var out;
    try {
      var a = c.args;
      if (a[0] === 'make') out = make(+a[1], +a[2], +a[3]);
      else if (a[0] === 'save') out = await save(a[1], +a[2]);
      else if (a[0] === 'read') out = await read();
      else { drop(); out = {}; }
    } catch (e) {
      out = {error: String(e)};
    }
    out.type = 'answer';
    out.id = c.id;
    await window.dorvanReport(out);
  }
});
)js";

// The page's pattern, written or checked here.
class Pattern {
  public:
    explicit Pattern(std::uint32_t seed) : x_(seed) {}
    void fill(std::vector<std::uint32_t>& words) {
        for (auto& w : words) {
            x_ ^= x_ << 13;
            x_ ^= x_ >> 17;
            x_ ^= x_ << 5;
            w = x_;
        }
    }

  private:
    std::uint32_t x_;
};

constexpr std::size_t kChunkWords = kMiB / 4;

bool write_pattern(const fs::path& path, std::uint64_t bytes, std::uint32_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Pattern pattern(seed);
    std::vector<std::uint32_t> words(kChunkWords);
    for (std::uint64_t at = 0; at < bytes && out; at += kMiB) {
        words.resize(std::min<std::uint64_t>(kMiB, bytes - at) / 4);
        pattern.fill(words);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(words.size() * 4));
    }
    return static_cast<bool>(out.flush());
}

// Whether the file holds exactly `bytes` of the pattern of `seed`.
bool matches_pattern(const fs::path& path, std::uint64_t bytes, std::uint32_t seed) {
    std::error_code ec;
    if (fs::file_size(path, ec) != bytes || ec) return false;
    std::ifstream in(path, std::ios::binary);
    Pattern pattern(seed);
    std::vector<std::uint32_t> want(kChunkWords), got(kChunkWords);
    for (std::uint64_t at = 0; at < bytes; at += kMiB) {
        const std::size_t n = std::min<std::uint64_t>(kMiB, bytes - at) / 4;
        want.resize(n);
        got.resize(n);
        pattern.fill(want);
        if (!in.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(n * 4)) ||
            std::memcmp(want.data(), got.data(), n * 4) != 0) {
            return false;
        }
    }
    return true;
}

struct RunTimes {
    double wall_ms = 0;
    double cpu_ms = 0;  // user + system
};

// Runs a program to its end; its times if it exited with status 0.
std::optional<RunTimes> timed_run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const double t0 = dorvan::bench::wall_ms();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double ms = dorvan::bench::wall_ms() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    auto to_ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return RunTimes{ms, to_ms(usage.ru_utime) + to_ms(usage.ru_stime)};
}

// Sends commands to the page and waits for their answers.
class PageDriver {
  public:
    explicit PageDriver(dorvan::test::TestService& service) : service_(service) { say("0 none"); }

    bool wait_ready(std::chrono::milliseconds timeout) {
        if (!dorvan::bench::wait_for_new_report(service_, "page-ready", readies_, timeout)) {
            return false;
        }
        ++readies_;
        return true;
    }

    // The answer, or {"error"} when the page was reloaded meanwhile or never answered.
    nlohmann::json run(const std::string& command, std::chrono::milliseconds timeout) {
        const int id = ++id_;
        say(std::to_string(id) + " " + command);
        nlohmann::json answer;
        bool reloaded = false;
        service_.wait_for_reports(
            [&](const std::vector<nlohmann::json>& reports) {
                std::size_t readies = 0;
                for (const auto& r : reports) {
                    const std::string type = r.value("type", "");
                    if (type == "answer" && r.value("id", 0) == id) {
                        answer = r;
                        return true;
                    }
                    if (type == "page-ready") ++readies;
                }
                reloaded = readies > readies_;
                return reloaded;
            },
            timeout);
        if (reloaded) {
            // Its web process ended; the program has loaded it again.
            wait_ready(2min);
            return {{"error", "the page was reloaded: its web process ended"}};
        }
        if (answer.is_null()) return {{"error", "no answer from the page"}};
        return answer;
    }

  private:
    void say(const std::string& text) {
        dorvan::test::Page page;
        page.body = text;
        page.content_type = "text/plain";
        service_.set_page("/bench/go", page);
    }

    dorvan::test::TestService& service_;
    int id_ = 0;
    std::size_t readies_ = 0;
};

std::optional<double> number(const nlohmann::json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_number()) return std::nullopt;
    return j[key].get<double>();
}

// One export from click to "dorvan-saved", with the program's peak memory around it.
struct Export {
    std::optional<double> saved_ms;
    std::optional<double> started_ms;
    bool identical = false;
    std::optional<double> peak_to_size;
    // The web view's network process writes the file: its busiest thread during the export.
    std::optional<double> writer_cpu_ms;
    std::optional<double> writer_runqueue_ms;
    int alerts = 0;  // shown during this export
    std::string error;
};

// The program's network process (WebKit's, which writes downloads), if it runs.
std::optional<pid_t> network_process(pid_t program) {
    for (const auto& m : dorvan::bench::process_tree(program)) {
        if (m.name.rfind("WebKitNetwork", 0) == 0) return m.pid;
    }
    return std::nullopt;
}

Export run_export(PageDriver& page, pid_t pid, const std::string& name, std::uint64_t bytes,
                  std::uint32_t seed, std::chrono::milliseconds timeout) {
    Export e;
    const auto network = network_process(pid);
    const auto threads_before = network ? dorvan::bench::thread_times(*network)
                                        : decltype(dorvan::bench::thread_times(0)){};
    const bool peak_ok = dorvan::bench::reset_peak(pid);
    const auto rss = dorvan::bench::status_kb(pid, "VmRSS");
    auto answer = page.run("save " + name + " " + std::to_string(timeout.count()), timeout + 1min);
    const auto hwm = dorvan::bench::status_kb(pid, "VmHWM");
    if (network) {
        for (const auto& [tid, after] : dorvan::bench::thread_times(*network)) {
            auto before = threads_before.find(tid);
            const auto base =
                before != threads_before.end() ? before->second : dorvan::bench::ThreadTimes{};
            const double cpu = double(after.on_cpu_ns - base.on_cpu_ns) / 1e6;
            if (!e.writer_cpu_ms || cpu > *e.writer_cpu_ms) {
                e.writer_cpu_ms = cpu;
                e.writer_runqueue_ms = double(after.runqueue_ns - base.runqueue_ns) / 1e6;
            }
        }
    }
    e.error = answer.value("error", "");
    e.alerts = answer.value("alerts", 0);
    e.saved_ms = number(answer, "savedMs");
    e.started_ms = number(answer, "startedMs");
    if (peak_ok && rss && hwm) e.peak_to_size = double(*hwm - *rss) * 1024.0 / double(bytes);
    const std::string path = answer.contains("path") && answer["path"].is_string()
                                 ? answer["path"].get<std::string>()
                                 : "";
    if (!e.saved_ms && e.error.empty()) e.error = "no dorvan-saved";
    if (!path.empty()) {
        e.identical = matches_pattern(path, bytes, seed);
        if (!e.identical && e.error.empty()) e.error = "the saved file differs";
        std::error_code ec;
        fs::remove(path, ec);
    }
    return e;
}

// Every figure of one size, over its measured rounds.
struct Series {
    std::vector<double> saved, started, after_started, reference, ratio, peak;
    std::vector<double> writer_cpu, writer_runqueue, reference_cpu;
    int failures = 0;
    int alerts = 0;

    // Alerts count in the warm-up too; failures and figures only in measured rounds.
    void add(const Export& e, std::optional<double> reference_ms, bool warmup,
             std::optional<double> reference_cpu_ms = std::nullopt) {
        alerts += e.alerts;
        if (warmup) return;
        if (!e.identical || !e.saved_ms || !reference_ms) {
            ++failures;
            return;
        }
        saved.push_back(*e.saved_ms);
        if (e.started_ms) {
            started.push_back(*e.started_ms);
            after_started.push_back(*e.saved_ms - *e.started_ms);
        }
        reference.push_back(*reference_ms);
        ratio.push_back(*e.saved_ms / *reference_ms);
        if (e.peak_to_size) peak.push_back(*e.peak_to_size);
        if (e.writer_cpu_ms) writer_cpu.push_back(*e.writer_cpu_ms);
        if (e.writer_runqueue_ms) writer_runqueue.push_back(*e.writer_runqueue_ms);
        if (reference_cpu_ms) reference_cpu.push_back(*reference_cpu_ms);
    }

    nlohmann::json to_json_with(const char* reference_name, std::uint64_t bytes) const {
        nlohmann::json out = {
            {"file_bytes", bytes},
            {"click_to_saved_ms", to_json(summarize(saved))},
            {"click_to_started_ms", to_json(summarize(started))},
            {"started_to_saved_ms", to_json(summarize(after_started))},
            {reference_name, to_json(summarize(reference))},
            {"ratio", to_json(summarize(ratio))},
            {"peak_extra_memory_of_program_process_to_file_size", to_json(summarize(peak))},
            {"failed_rounds", failures},
            {"update_alerts_shown", alerts},
            {"network_process_busiest_thread_cpu_ms", to_json(summarize(writer_cpu))},
            {"network_process_busiest_thread_runqueue_ms", to_json(summarize(writer_runqueue))},
        };
        if (!reference_cpu.empty()) {
            out[std::string(reference_name) + "_cpu"] = to_json(summarize(reference_cpu));
        }
        return out;
    }
};

std::string ms(std::optional<double> v) {
    return v ? std::to_string(static_cast<long>(*v)) : std::string("-");
}

void say_round(const std::string& what, int round, bool warmup, const Export& e,
               const char* reference, std::optional<double> reference_ms) {
    std::cerr << what << " round " << round << (warmup ? " (warm-up)" : "") << ": saved "
              << ms(e.saved_ms) << " ms (started at " << ms(e.started_ms)
              << " ms; network process writer " << ms(e.writer_cpu_ms) << " ms on CPU, "
              << ms(e.writer_runqueue_ms) << " ms waiting for one)";
    if (reference != nullptr) std::cerr << ", " << reference << " " << ms(reference_ms) << " ms";
    std::cerr << (e.error.empty() ? "" : ", FAILED: " + e.error) << "\n";
}

std::string make_command(std::uint64_t bytes, std::uint32_t seed) {
    return "make " + std::to_string(bytes) + " " + std::to_string(kPartBytes) + " " +
           std::to_string(seed);
}

// The 100 MB export against readAsDataURL of the same Blob.
std::optional<nlohmann::json> bench_small(PageDriver& page, pid_t pid, int rounds) {
    constexpr std::uint32_t kSeed = 0x100;
    auto made = page.run(make_command(kSmallBytes, kSeed), 5min);
    if (made.contains("error")) {
        std::cerr << "export_bench: no 100 MB Blob: " << made["error"] << "\n";
        return std::nullopt;
    }
    Series series;
    for (int round = 0; round <= rounds; ++round) {
        const std::string name = "bench-100MB-" + std::to_string(round) + ".bin";
        Export e;
        std::optional<double> read_ms;
        auto read = [&] { read_ms = number(page.run("read", 10min), "readMs"); };
        if (round % 2 == 0) {
            e = run_export(page, pid, name, kSmallBytes, kSeed, 10min);
            read();
        } else {
            read();
            e = run_export(page, pid, name, kSmallBytes, kSeed, 10min);
        }
        say_round("100 MB", round, round == 0, e, "readAsDataURL", read_ms);
        series.add(e, read_ms, round == 0);
    }
    return series.to_json_with("read_as_data_url_ms", kSmallBytes);
}

// The 1 GiB export against cp of a file of the same size into the same folder.
std::optional<nlohmann::json> bench_large(PageDriver& page, pid_t pid, int rounds,
                                          const fs::path& scratch, const fs::path& downloads) {
    constexpr std::uint32_t kSeed = 0x1000;
    const fs::path source = scratch / "cp-source.bin";
    if (!write_pattern(source, kLargeBytes, kSeed)) {
        std::cerr << "export_bench: cannot write " << source << "\n";
        return std::nullopt;
    }
    auto made = page.run(make_command(kLargeBytes, kSeed), 10min);
    if (made.contains("error")) {
        std::cerr << "export_bench: no 1 GiB Blob: " << made["error"] << "\n";
        return std::nullopt;
    }
    Series series;
    for (int round = 0; round <= rounds; ++round) {
        const std::string name = "bench-1GiB-" + std::to_string(round) + ".bin";
        const fs::path copy = downloads / ("cp-" + std::to_string(round) + ".bin");
        Export e;
        std::optional<RunTimes> cp_times;
        auto cp = [&] {
            cp_times = timed_run({"cp", source.string(), copy.string()});
            std::error_code ec;
            if (fs::file_size(copy, ec) != kLargeBytes || ec) cp_times.reset();
            fs::remove(copy, ec);
        };
        if (round % 2 == 0) {
            e = run_export(page, pid, name, kLargeBytes, kSeed, 10min);
            cp();
        } else {
            cp();
            e = run_export(page, pid, name, kLargeBytes, kSeed, 10min);
        }
        std::optional<double> cp_ms, cp_cpu_ms;
        if (cp_times) {
            cp_ms = cp_times->wall_ms;
            cp_cpu_ms = cp_times->cpu_ms;
        }
        say_round("1 GiB", round, round == 0, e, "cp", cp_ms);
        series.add(e, cp_ms, round == 0, cp_cpu_ms);
    }
    std::error_code ec;
    fs::remove(source, ec);
    page.run("drop", 1min);
    return series.to_json_with("cp_ms", kLargeBytes);
}

// The largest export saved byte-identical, and how each try went.
nlohmann::json bench_largest(PageDriver& page, pid_t pid, int rounds, std::uint64_t saved_before) {
    nlohmann::json tries = nlohmann::json::array();
    std::uint64_t largest = saved_before;
    for (const std::uint64_t bytes : kLargestTries) {
        const auto seed = static_cast<std::uint32_t>(bytes / kMiB);
        auto made = page.run(make_command(bytes, seed), 15min);
        nlohmann::json attempt = {{"bytes", bytes}, {"part_bytes", kPartBytes}};
        if (made.contains("error") || made.value("bytes", 0.0) != double(bytes)) {
            attempt["error"] = made.value("error", "the Blob has another size");
            std::cerr << "largest: no Blob of " << bytes << " bytes: " << attempt["error"] << "\n";
            tries.push_back(attempt);
            continue;
        }
        attempt["make_ms"] = made.value("makeMs", 0.0);
        int whole = 0, alerts = 0;
        std::vector<double> saved, peak, writer_cpu, writer_runqueue;
        for (int round = 0; round < rounds; ++round) {
            const std::string name = "bench-largest-" + std::to_string(round) + ".bin";
            auto e = run_export(page, pid, name, bytes, seed, 20min);
            alerts += e.alerts;
            say_round(std::to_string(bytes / kMiB) + " MiB", round, false, e, nullptr,
                      std::nullopt);
            if (!e.identical || !e.saved_ms) {
                attempt["error"] = e.error;
                continue;
            }
            ++whole;
            saved.push_back(*e.saved_ms);
            if (e.peak_to_size) peak.push_back(*e.peak_to_size);
            if (e.writer_cpu_ms) writer_cpu.push_back(*e.writer_cpu_ms);
            if (e.writer_runqueue_ms) writer_runqueue.push_back(*e.writer_runqueue_ms);
        }
        attempt["saved_identical_rounds"] = whole;
        attempt["rounds"] = rounds;
        attempt["update_alerts_shown"] = alerts;
        attempt["click_to_saved_ms"] = to_json(summarize(saved));
        attempt["peak_extra_memory_of_program_process_to_file_size"] = to_json(summarize(peak));
        attempt["network_process_busiest_thread_cpu_ms"] = to_json(summarize(writer_cpu));
        attempt["network_process_busiest_thread_runqueue_ms"] = to_json(summarize(writer_runqueue));
        tries.push_back(attempt);
        page.run("drop", 1min);
        if (whole == rounds) {
            largest = bytes;
            break;
        }
    }
    return {{"largest_saved_identical_bytes", largest}, {"tries", tries}};
}

int positive(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::max(1, std::stoi(argv[index])) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int small_rounds = positive(argc, argv, 1, 7);
    const int large_rounds = positive(argc, argv, 2, 3);
    const int largest_rounds = positive(argc, argv, 3, 1);
    auto session = dorvan::bench::DesktopSession::start();
    if (!session) return 1;
    auto& service = *session->service;
    dorvan::test::Page page;
    page.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>export</title>" +
                dorvan::test::reporter_script() + "<script>" + kExportPage +
                "</script></head><body>export</body></html>";
    service.set_page("/", page);
    PageDriver driver(service);

    auto app = session->desktop->launch({DORVAN_BINARY}, session->env);
    if (!app) return 1;
    const pid_t pid = app->pid();
    auto fail = [&](const char* what) {
        std::cerr << "export_bench: " << what << "\n" << app->stderr_text();
        dorvan::bench::stop(std::move(app));
        return 1;
    };
    if (!driver.wait_ready(2min)) return fail("the page never got ready");
    auto small = bench_small(driver, pid, small_rounds);
    if (!small) return fail("the 100 MB export could not run");
    auto large = bench_large(driver, pid, large_rounds, session->desktop->scratch(),
                             session->desktop->downloads());
    if (!large) return fail("the 1 GiB export could not run");
    // If no larger one is saved, the largest is 1 GiB once that has been saved whole.
    const bool large_saved = (*large)["click_to_saved_ms"]["rounds"].get<int>() > 0;
    auto largest = bench_largest(driver, pid, largest_rounds, large_saved ? kLargeBytes : 0);
    dorvan::bench::stop(std::move(app));
    (*small)["rounds"] = small_rounds;
    (*large)["rounds"] = large_rounds;
    nlohmann::json result = {
        {"warmup_rounds_discarded", 1},
        {"export_100MB", *small},
        {"export_1GiB", *large},
        {"largest_export", largest},
    };
    std::cout << result.dump(2) << "\n";
    return 0;
}
