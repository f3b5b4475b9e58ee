// A tray client runs for weeks: what it does again and again must not make it grow. These cases
// repeat one path a few thousand times against the real binary, with a tray host reading its
// menu, and compare the program's own private memory before and after. Bytes, not times: the
// figures per hour are in bench/.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_session.hpp"
#include "support/tray_host/tray_host.hpp"

namespace dorvan::test {
namespace {

// Private_Dirty of /proc/PID/smaps_rollup in kB: pages no other process shares, so it does not
// move with what the rest of the machine maps.
std::optional<long> private_dirty_kb(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Private_Dirty:", 0) != 0) continue;
        std::istringstream fields(line.substr(14));
        long kb = 0;
        if (fields >> kb) return kb;
    }
    return std::nullopt;
}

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

class Memory : public AppSession {
  protected:
    void SetUp() override {
        AppSession::SetUp();
        if (HasFatalFailure()) return;
        host = TrayHost::start(*desktop);
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        AppSession::TearDown();
        host.reset();
    }
    std::unique_ptr<TrayHost> host;
};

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

}  // namespace
}  // namespace dorvan::test
