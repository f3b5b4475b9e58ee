// A tray client runs for weeks, mostly hidden: what it does again and again must not make it grow,
// and what it does not need while hidden it gives back. Against the real binary with a tray host
// reading its menu; bytes, not times: the figures per hour are in bench/.
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/rig/processes.hpp"
#include "support/service/board_page.hpp"
#include "tray_session.hpp"

namespace dorvan::test {
namespace {

// The page reports its counts in phases of `n` emits, each awaited, with counts that change and
// counts that repeat; after each phase it reports and rests, so that the driver reads the
// program's memory while nothing is in flight.
constexpr const char* kStatsPage = R"(
    function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
    addEventListener('load', async function () {
      var shell = window.__DORVAN_SHELL__, sent = 0;
      var phases = [500, 1500, 1500];
      for (var p = 0; p < phases.length; ++p) {
        for (var i = 0; i < phases[p]; ++i, ++sent) {
          var counts = sent % 2 ? {bell: 3, todo: 1} : {bell: sent % 97, todo: sent % 13};
          await shell.event.emit('dorvan-stats', counts);
        }
        await sleep(1500);
        await dorvanReport({type: 'phase', phase: p, sent: sent});
        await sleep(1500);
      }
    });
)";

using Memory = TraySession;

TEST_F(Memory, CountUpdatesLeaveTheProgramFlat) {
    service->set_page("/", scripted_page(kStatsPage));
    // Under AddressSanitizer, freed memory waits in a quarantine of up to 256 MB before it is
    // reused, which would read as growth; reports still go where the suite sends them.
    std::vector<std::string> env;
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        env.push_back(std::string("ASAN_OPTIONS=") + asan +
                      ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    }
    ASSERT_NO_FATAL_FAILURE(start_app(env));
    auto item = host->wait_for_item(kStartTimeout);
    ASSERT_TRUE(item) << host->log() << app->stderr_text();

    // The memory after each phase; the first phase warms the heap up and is not counted.
    std::vector<long> after;
    for (int phase = 0; phase < 3; ++phase) {
        ASSERT_TRUE(wait_for_report({{"type", "phase"}, {"phase", phase}}, 120s))
            << app->stderr_text();
        // A panel reads the menu as the labels change; so does this one, once per phase.
        auto entries = host->menu(*item);
        ASSERT_TRUE(entries);
        if (phase == 2) {
            // The last counts reached the tray: the updates went all the way.
            ASSERT_EQ(entries->size(), 13u);
            EXPECT_EQ((*entries)[8].label, "\xF0\x9F\x94\x94 Bildirimler (3)");
            EXPECT_EQ((*entries)[5].label, "\xE2\x9C\x94 ToDo Panosu \xE2\x80\xA2 bug\xC3\xBCn 1");
        }
        auto kb = private_dirty_kb(app->pid());
        ASSERT_TRUE(kb);
        after.push_back(*kb);
    }
    // 3,000 updates: at the 16 KB per update once reported, 47 MiB. The heap settles by a few
    // MiB at most (1.4 to 2.9 MiB measured here), and the second half grows less than the first.
    EXPECT_LT(after[2] - after[0], 8 * 1024)
        << "kB after each phase: " << after[0] << ", " << after[1] << ", " << after[2];
    EXPECT_LT(after[2] - after[1], 4 * 1024)
        << "kB after each phase: " << after[0] << ", " << after[1] << ", " << after[2];
}

TEST_F(Memory, HiddenWindowHandsBackWhatThePageFreedAndKeepsThePage) {
    Page board;
    board.body = busy_board_page();
    service->set_page("/", board);
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto item = host->wait_for_item(kStartTimeout);
    ASSERT_TRUE(item) << host->log() << app->stderr_text();
    ASSERT_TRUE(wait_for_report({{"type", "board-ready"}}, kStartTimeout)) << app->stderr_text();
    std::this_thread::sleep_for(2s);
    const auto processes = web_processes(app->pid());
    ASSERT_EQ(processes.size(), 1u);
    const pid_t web = processes.front();
    const long shown = private_dirty_kb(web).value_or(0);

    ASSERT_TRUE(close_window(*desktop, window_id));
    ASSERT_TRUE(wait_for_report({{"type", "visibility"}, {"state", "hidden"}}));
    long hidden = shown;
    EXPECT_TRUE(wait_until(
        [&] {
            hidden = private_dirty_kb(web).value_or(shown);
            return hidden * 4 <= shown * 3;
        },
        30s))
        << "web process private memory, shown " << shown << " kB, hidden " << hidden << " kB";

    // The page kept running: its counts still reach the tray.
    auto bell = [&] {
        auto entries = host->menu(*item);
        return entries && entries->size() == 13 ? (*entries)[8].label : std::string();
    };
    const std::string before = bell();
    EXPECT_TRUE(wait_until([&] { return bell() != before; }, kStepTimeout)) << before;

    // Back from the tray on the same document, without a reload.
    std::int32_t show_id = -1;
    for (const auto& e : host->menu(*item).value_or(std::vector<TrayMenuEntry>{})) {
        if (e.label == "Dorvan'\xC4\xB1 G\xC3\xB6ster") show_id = e.id;
    }
    ASSERT_TRUE(host->click(*item, show_id));
    EXPECT_TRUE(wait_for_report({{"type", "visibility"}, {"state", "visible"}}));
    EXPECT_EQ(reports_matching({{"type", "load"}}).size(), 1u);
    EXPECT_EQ(web_processes(app->pid()), processes);
}

}  // namespace
}  // namespace dorvan::test
