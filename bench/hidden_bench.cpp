// What the program gives back while it waits in the tray. A page about the weight of a busy board
// (a few thousand cards, images, a large script state) is shown for 20 s, then the window is
// hidden with its close button for a minute: the private memory (Private_Dirty) of each process
// of the tree, shown and hidden; then the window is brought back from the tray: the time from
// the click to the page being visible again, whether the page was loaded again, whether counts
// reported while hidden reached the tray. Rounds alternate between two binaries when a second is
// given, so that a change can be measured side by side. One JSON object on stdout.
//
//   hidden_bench [ROUNDS] [HIDDEN_SECONDS] [BINARY [OTHER_BINARY]]
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include "bench_stats.hpp"
#include "desktop_session.hpp"
#include "process_tree.hpp"
#include "support/rig/windows.hpp"
#include "support/service/board_page.hpp"
#include "support/tray_host/tray_host.hpp"

namespace {

using namespace std::chrono_literals;
using dorvan::test::Desktop;
using dorvan::test::TrayHost;

// Private_Dirty of each process of the tree in MB, by name (several processes of one name add up).
std::map<std::string, double> private_by_process(pid_t root) {
    std::map<std::string, double> mb;
    for (const auto& member : dorvan::bench::process_tree(root)) {
        mb[member.name] +=
            double(dorvan::bench::rollup_kb(member.pid, "Private_Dirty").value_or(0)) / 1024.0;
    }
    return mb;
}

double total(const std::map<std::string, double>& by_process) {
    double sum = 0;
    for (const auto& [name, mb] : by_process) sum += mb;
    return sum;
}

struct Round {
    double shown_mb = 0;
    double hidden_mb = 0;
    std::map<std::string, double> shown, hidden;
    double show_ms = 0;           // tray click -> the page's visibilitychange to "visible"
    bool reloaded = false;        // a second load of the page
    bool counts_arrived = false;  // the tray's bell count rose in the last 15 s hidden
    int bell_before_end = 0, bell_at_end = 0;
};

std::optional<Round> measure(const Desktop& desktop, dorvan::test::TestService& service,
                             const TrayHost& host, const std::vector<std::string>& env,
                             const std::string& binary, std::chrono::seconds hidden_for) {
    const std::size_t loads = dorvan::bench::count_reports(service, "load");
    const std::size_t ready = dorvan::bench::count_reports(service, "board-ready");
    auto app = desktop.launch({binary}, env);
    if (!app) return std::nullopt;
    auto window = dorvan::test::wait_for_window(desktop, "Dorvan", 90s);
    auto item = host.wait_for_item(90s);
    if (!window || !item ||
        !dorvan::bench::wait_for_new_report(service, "board-ready", ready, 90s)) {
        std::cerr << "hidden_bench: the board did not come up\n" << app->stderr_text();
        dorvan::bench::stop(std::move(app));
        return std::nullopt;
    }
    Round round;
    std::this_thread::sleep_for(20s);
    round.shown = private_by_process(app->pid());
    round.shown_mb = total(round.shown);

    const std::size_t hidden_reports = dorvan::bench::count_reports(service, "visibility");
    dorvan::test::close_window(desktop, window->id);
    dorvan::bench::wait_for_new_report(service, "visibility", hidden_reports, 10s);
    // The bell count rises every 2 s in the page (a hidden page's timers run less often): the
    // tray's label must still be rising at the end of the hidden time.
    std::int32_t show_id = -1;
    auto bell = [&] {
        int count = 0;
        for (const auto& e :
             host.menu(*item).value_or(std::vector<dorvan::test::TrayMenuEntry>{})) {
            if (e.label.rfind("\xF0\x9F\x94\x94 Bildirimler (", 0) == 0) {
                count = std::atoi(e.label.c_str() + e.label.find('(') + 1);
            }
            if (e.label == "Dorvan'\xC4\xB1 G\xC3\xB6ster") show_id = e.id;
        }
        return count;
    };
    std::this_thread::sleep_for(hidden_for - 15s);
    round.bell_before_end = bell();
    std::this_thread::sleep_for(15s);
    round.hidden = private_by_process(app->pid());
    round.hidden_mb = total(round.hidden);
    round.bell_at_end = bell();
    round.counts_arrived = round.bell_at_end > round.bell_before_end;

    const std::size_t shown_reports = dorvan::bench::count_reports(service, "visibility");
    const double clicked = dorvan::bench::wall_ms();
    host.click(*item, show_id);
    auto visible = dorvan::bench::wait_for_new_report(service, "visibility", shown_reports, 20s);
    if (visible) round.show_ms = (*visible)["wall"].get<double>() - clicked;
    std::this_thread::sleep_for(1s);
    round.reloaded = dorvan::bench::count_reports(service, "load") > loads + 1;
    dorvan::bench::stop(std::move(app));
    if (!visible) return std::nullopt;
    return round;
}

nlohmann::json round_json(const std::vector<Round>& rounds) {
    std::vector<double> shown, hidden, ratio, show_ms;
    int reloads = 0, counts_missed = 0;
    for (const auto& r : rounds) {
        shown.push_back(r.shown_mb);
        hidden.push_back(r.hidden_mb);
        ratio.push_back(r.hidden_mb / r.shown_mb);
        show_ms.push_back(r.show_ms);
        reloads += r.reloaded ? 1 : 0;
        counts_missed += r.counts_arrived ? 0 : 1;
    }
    nlohmann::json bells = nlohmann::json::array();
    for (const auto& r : rounds) bells.push_back({r.bell_before_end, r.bell_at_end});
    nlohmann::json by_process;
    for (const auto& [name, mb] : rounds.back().shown) {
        by_process[name] = {{"shown_mb", mb}, {"hidden_mb", rounds.back().hidden.at(name)}};
    }
    using dorvan::bench::summarize;
    using dorvan::bench::to_json;
    return {{"tree_private_dirty_shown_mb", to_json(summarize(shown))},
            {"tree_private_dirty_hidden_mb", to_json(summarize(hidden))},
            {"hidden_to_shown", to_json(summarize(ratio))},
            {"tray_click_to_visible_ms", to_json(summarize(show_ms))},
            {"reloads", reloads},
            {"rounds_where_counts_missed_the_tray", counts_missed},
            {"tray_bell_count_15s_before_end_and_at_end", bells},
            {"last_round_by_process", by_process}};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 3;
    const auto hidden_for = std::chrono::seconds(argc > 2 ? std::stoi(argv[2]) : 60);
    std::vector<std::string> binaries = {argc > 3 ? argv[3] : DORVAN_BINARY};
    if (argc > 4) binaries.push_back(argv[4]);
    auto session = dorvan::bench::DesktopSession::start();
    if (!session) return 1;
    auto host = TrayHost::start(*session->desktop);
    if (!host) return 1;
    dorvan::test::Page page;
    page.body = dorvan::test::busy_board_page();
    session->service->set_page("/", page);

    std::vector<std::vector<Round>> results(binaries.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < binaries.size(); ++k) {
            const std::size_t b = (round % 2 == 0) ? k : binaries.size() - 1 - k;
            auto r = measure(*session->desktop, *session->service, *host, session->env, binaries[b],
                             hidden_for);
            if (!r) return 1;
            std::cerr << "hidden_bench: round " << round << " " << binaries[b] << ": shown "
                      << r->shown_mb << " MB, hidden " << r->hidden_mb << " MB ("
                      << r->hidden_mb / r->shown_mb << "x), shown again in " << r->show_ms << " ms"
                      << (r->reloaded ? ", reloaded" : "") << "\n";
            results[b].push_back(*r);
        }
    }
    nlohmann::json out = {{"rounds", rounds}, {"hidden_seconds", hidden_for.count()}};
    for (std::size_t b = 0; b < binaries.size(); ++b) out[binaries[b]] = round_json(results[b]);
    std::cout << out.dump(2) << "\n";
    return 0;
}
