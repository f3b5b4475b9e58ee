// A compressed day in the tray, against the real binary on a private desktop with a tray host:
// the demo workspace reporting its counts several times a second, a 1 MiB export every few
// seconds, the window hidden with its close button and brought back from the tray and by a
// second launch, tray routes and reloads. Prints, for each process of the program's tree, the
// growth of its private memory per hour after a warm-up (a least-squares line through samples
// of Private_Dirty), and its open files and threads. One JSON object on stdout, progress on
// stderr.
//
//   day_bench [MINUTES] [WARM_UP_MINUTES] [BINARY]
//
// Defaults: 10 minutes, of which the first 2 are warm-up; BINARY defaults to the build's program,
// so that two builds can be compared on the same desktop.
#include <dirent.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "desktop_session.hpp"
#include "process_tree.hpp"
#include "support/rig/windows.hpp"
#include "support/service/demo_page.hpp"
#include "support/tray_host/tray_host.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dorvan::test::Desktop;
using dorvan::test::TrayHost;
using dorvan::test::TrayItem;

// Counts four times a second (every other one a repeat, as a page that reports on a timer does)
// and a 1 MiB export every 5 s, through the same blob: links the workspace's own exports use.
const char* kDayScript = R"js(
addEventListener('load', function () {
  var shell = window.__DORVAN_SHELL__, n = 0, exports = 0;
  if (!shell) { window.dorvanReport({type: 'day-error', error: 'no channel'}); return; }
  setInterval(function () {
    var counts = n % 2 ? {bell: 7, todo: 2} : {bell: n % 50, todo: n % 9};
    ++n;
    shell.event.emit('dorvan-stats', counts).catch(function () {});
  }, 250);
  setInterval(function () {
    var bytes = new Uint8Array(1 << 20);
    for (var i = 0; i < bytes.length; i += 4096) bytes[i] = (i >> 12) & 255;
    var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    var a = document.createElement('a');
    a.href = url; a.download = 'gun-' + (++exports) + '.bin';
    document.body.appendChild(a); a.click(); a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
  }, 5000);
  window.dorvanReport({type: 'day-ready'});
});
)js";

std::string day_page() {
    std::string page = dorvan::test::demo_workspace_page();
    const std::string script = "<script>" + std::string(kDayScript) + "</script>";
    const auto at = page.rfind("</body>");
    page.insert(at == std::string::npos ? page.size() : at, script);
    return page;
}

long count_entries(const std::string& folder) {
    long n = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') ++n;
        }
        ::closedir(dir);
    }
    return n;
}

struct ProcessSeries {
    std::vector<double> minutes;
    std::vector<double> private_dirty_mb;
    std::vector<long> open_files;
    std::vector<long> threads;
};

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = double(x.size());
    if (x.size() < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

nlohmann::json summary(const ProcessSeries& s, double warm_up_minutes) {
    std::vector<double> x, y;
    long files_max = 0, threads_max = 0;
    for (std::size_t i = 0; i < s.minutes.size(); ++i) {
        if (s.minutes[i] < warm_up_minutes) continue;
        x.push_back(s.minutes[i]);
        y.push_back(s.private_dirty_mb[i]);
        files_max = std::max(files_max, s.open_files[i]);
        threads_max = std::max(threads_max, s.threads[i]);
    }
    if (x.empty()) return {{"samples", 0}};
    const std::size_t first = s.minutes.size() - x.size();
    return {{"samples", x.size()},
            {"private_dirty_mb_per_hour", slope(x, y) * 60.0},
            {"private_dirty_mb_after_warm_up", y.front()},
            {"private_dirty_mb_at_end", y.back()},
            {"open_files_after_warm_up", s.open_files[first]},
            {"open_files_at_end", s.open_files.back()},
            {"open_files_max", files_max},
            {"threads_after_warm_up", s.threads[first]},
            {"threads_at_end", s.threads.back()},
            {"threads_max", threads_max}};
}

// The entry whose label starts with this text (the count labels grow a suffix).
std::optional<std::int32_t> entry_id(const TrayHost& host, const TrayItem& item,
                                     const std::string& label) {
    auto entries = host.menu(item);
    if (!entries) return std::nullopt;
    for (const auto& e : *entries) {
        if (e.label.rfind(label, 0) == 0) return e.id;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::stod(argv[1]) : 10;
    const double warm_up = argc > 2 ? std::stod(argv[2]) : 2;
    const std::string binary = argc > 3 ? argv[3] : DORVAN_BINARY;
    auto session = dorvan::bench::DesktopSession::start();
    if (!session) return 1;
    auto& service = *session->service;
    const Desktop& desktop = *session->desktop;
    auto host = TrayHost::start(desktop);
    if (!host) return 1;
    dorvan::test::Page page;
    page.body = day_page();
    service.set_page("/", page);

    auto app = desktop.launch({binary}, session->env);
    if (!app) return 1;
    auto item = host->wait_for_item(90s);
    auto window = dorvan::test::wait_for_window(desktop, "Dorvan", 90s);
    if (!item || !window || !dorvan::bench::wait_for_new_report(service, "day-ready", 0, 90s)) {
        std::cerr << "day_bench: the program did not come up\n" << app->stderr_text();
        dorvan::bench::stop(std::move(app));
        return 1;
    }
    const unsigned long window_id = window->id;

    const std::vector<std::string> routes = {
        "\xF0\x9F\x8F\xA0 Ana Sayfa", "\xE2\x9C\x94 ToDo Panosu", "\xF0\x9F\x93\x85 Takvim",
        "\xF0\x9F\x94\x94 Bildirimler", "\xE2\x9E\x95 Yeni G\xC3\xB6rev"};
    const std::string show_label = "Dorvan'\xC4\xB1 G\xC3\xB6ster";
    const std::string reload_label = "\xF0\x9F\x94\x84 Yenile";

    std::map<std::string, ProcessSeries> series;  // "<name> <pid>"
    std::vector<std::string> order;
    long saved = 0;
    int hides = 0, shows = 0, routes_taken = 0, reloads = 0, second_launches = 0, failures = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double, std::ratio<60>>(minutes);
    int second = 0;
    bool hidden = false;
    for (auto next = start; Clock::now() < end; next += 1s, ++second) {
        std::this_thread::sleep_until(next);
        if (second % 30 == 0 && !hidden) {
            failures += dorvan::test::close_window(desktop, window_id) ? 0 : 1;
            hidden = true;
            ++hides;
        } else if (second % 30 == 10 && hidden) {
            // Back from the tray and by launching the program again, in turn.
            if (shows % 2 == 0) {
                auto id = entry_id(*host, *item, show_label);
                failures += id && host->click(*item, *id) ? 0 : 1;
            } else {
                auto again = desktop.launch({binary}, session->env);
                failures += again && again->wait_exit(30s) == 0 ? 0 : 1;
                ++second_launches;
            }
            hidden = false;
            ++shows;
        }
        if (second % 20 == 5) {
            auto id = entry_id(*host, *item, routes[routes_taken % routes.size()]);
            failures += id && host->click(*item, *id) ? 0 : 1;
            ++routes_taken;
        }
        if (second % 90 == 45) {
            auto id = entry_id(*host, *item, reload_label);
            failures += id && host->click(*item, *id) ? 0 : 1;
            ++reloads;
        }
        if (second % 10 == 0) {
            const double at =
                std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count();
            for (const auto& member : dorvan::bench::process_tree(app->pid())) {
                const std::string key = member.name + " " + std::to_string(member.pid);
                auto dirty = dorvan::bench::rollup_kb(member.pid, "Private_Dirty");
                if (!dirty) continue;
                if (!series.count(key)) order.push_back(key);
                auto& s = series[key];
                s.minutes.push_back(at);
                s.private_dirty_mb.push_back(double(*dirty) / 1024.0);
                const std::string proc = "/proc/" + std::to_string(member.pid);
                s.open_files.push_back(count_entries(proc + "/fd"));
                s.threads.push_back(count_entries(proc + "/task"));
            }
            // The exports are the page's; the folder is kept from filling the disk.
            std::error_code ignored;
            for (const auto& file :
                 std::filesystem::directory_iterator(desktop.downloads(), ignored)) {
                if (file.path().filename().string()[0] == '.') continue;
                if (std::filesystem::remove(file, ignored)) ++saved;
            }
            if (second % 60 == 0) {
                const auto& program = series[order.front()];
                std::cerr << "day_bench: " << int(at) << " min, program private "
                          << program.private_dirty_mb.back() << " MB\n";
            }
        }
    }
    const bool alive = app->running();
    nlohmann::json processes = nlohmann::json::object();
    for (const auto& key : order) processes[key] = summary(series[key], warm_up);
    nlohmann::json result = {
        {"minutes", minutes},
        {"warm_up_minutes", warm_up},
        {"program_alive_at_end", alive},
        {"stats_updates_per_second", 4},
        {"exports_saved", saved},
        {"hides", hides},
        {"shows", shows},
        {"second_launches", second_launches},
        {"tray_routes", routes_taken},
        {"reloads", reloads},
        {"failed_actions", failures},
        {"processes", processes},
    };
    dorvan::bench::stop(std::move(app));
    std::cout << result.dump(2) << "\n";
    return alive ? 0 : 1;
}
