// Exports that meet a broken process, an exit, a full disk or a folder moved away: the page
// hears what became of them, and nothing half written stays in the download folders.
#include <signal.h>
#include <sys/mount.h>

#include <cstring>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/rig/processes.hpp"

namespace dorvan::test {
namespace {

namespace fs = std::filesystem;

// A large export without a large page: a Blob of 64 MiB pieces that all share one. The page's
// saves and their states are reported; the test says when to start through /__test/step.
constexpr const char* kExports = R"js(
// Large enough to be caught while it is written, however fast the disk.
var kBig = 2048;
function bigBlob(mib) {
  var piece = new Blob([new Uint8Array(64 << 20).fill(7)]);
  var parts = [];
  for (var i = 0; i < mib / 64; i++) parts.push(piece);
  return new Blob(parts);
}
function hearStates() {
  return shell.event.listen('dorvan-save-state', function (e) {
    report({type: 'state', state: e.payload.state, reason: e.payload.reason || null});
  });
}
async function stepNow() {
  var r = await fetch('/__test/step', {cache: 'no-store'});
  return Number(await r.text());
}
)js";

class SaveFaults : public BridgeSession {
  protected:
    // A page that reports its readiness, then exports kBig MiB once the test serves step 1.
    static Page big_export_at_step_one() {
        return page(std::string(kExports) + R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  await hearStates();
  report({type: 'ready'});
  await step(1);
  exportBlob('buyuk.bin', bigBlob(kBig));
})();
)js");
    }

    // The hidden files of a folder: what a save is written into before it gets its name.
    static std::vector<std::string> hidden_in(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind('.', 0) == 0) names.push_back(name);
        }
        return sorted(names);
    }

    // Once the engine writes the export: a partial file in the folder.
    static bool export_being_written(const fs::path& folder) {
        return wait_until(
            [&] {
                for (const auto& name : hidden_in(folder)) {
                    std::error_code ec;
                    if (fs::file_size(folder / name, ec) > 0 && !ec) return true;
                }
                return false;
            },
            kStepTimeout, 5ms);
    }
};

TEST_F(SaveFaults, ALostNetworkProcessEndsTheExportAndThePageComesBack) {
    service->set_page("/", page(std::string(kExports) + R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  await hearStates();
  var first = await stepNow() === 0;
  report({type: 'ready', first: first});
  if (first) {
    await step(1);
    exportBlob('buyuk.bin', bigBlob(kBig));
    return;
  }
  // The page that comes back saves as ever.
  exportBlob('sonra.txt', new Blob(['sonra']));
  await until(function () { return saved.length >= 1; }, 20000);
  report({type: 'after', saved: saved, alerts: alerts});
})();
)js"));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app({"G_MESSAGES_DEBUG=dorvan"}));
    ASSERT_TRUE(wait_for_report({{"type", "ready"}, {"first", true}}, kStartTimeout))
        << app->stderr_text();
    std::vector<pid_t> network;
    ASSERT_TRUE(wait_until([&] { return !(network = network_processes(app->pid())).empty(); },
                           kStepTimeout));
    ASSERT_TRUE(wait_until(
        [&] {
            return app->stdout_text().find("watching the network process " +
                                           std::to_string(network[0])) != std::string::npos;
        },
        kStepTimeout));

    set_step(1);
    ASSERT_TRUE(export_being_written(desktop->downloads())) << app->stderr_text();
    ASSERT_EQ(::kill(network[0], SIGKILL), 0);

    auto after = wait_for_report({{"type", "after"}}, kStartTimeout);
    ASSERT_TRUE(after) << app->stderr_text();
    EXPECT_EQ((*after)["saved"], nlohmann::json::array({in_downloads("sonra.txt")}));
    EXPECT_EQ((*after)["alerts"], nlohmann::json::array());
    EXPECT_TRUE(wait_for_downloads({"sonra.txt"})) << "the partial file is gone";
    const std::string err = app->stderr_text();
    EXPECT_NE(err.find("the network process ended (1 download(s) in progress failed); reloading"),
              std::string::npos)
        << err;
}

// SIGTERM, as a log-out sends it, while an export is written: the program ends promptly and
// nothing half written stays or goes on growing. What a killed run left is removed at the
// next start, and only that.
TEST_F(SaveFaults, AnExitDuringAnExportLeavesNothingBehind) {
    const fs::path downloads = desktop->downloads();
    const fs::path left_over = downloads / ".dorvan-indirme-Xy12ab.wkdownload";
    const fs::path fresh = downloads / ".dorvan-indirme-taze";
    const fs::path link = downloads / ".dorvan-kayit-bag";
    for (const auto& path : {left_over, fresh, desktop->home() / "hedef.txt"}) {
        std::ofstream(path) << "eski";
    }
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
    fs::last_write_time(left_over, old);
    fs::last_write_time(desktop->home() / "hedef.txt", old);
    fs::create_symlink(desktop->home() / "hedef.txt", link);

    service->set_page("/", big_export_at_step_one());
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "ready"}}, kStartTimeout)) << app->stderr_text();
    EXPECT_TRUE(wait_until([&] { return !fs::exists(left_over); }, kStepTimeout));
    EXPECT_TRUE(fs::exists(fresh)) << "perhaps still being written";
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(desktop->home() / "hedef.txt"));

    set_step(1);
    ASSERT_TRUE(export_being_written(downloads)) << app->stderr_text();
    const auto network = network_processes(app->pid());
    ASSERT_TRUE(app->send_signal(SIGTERM));
    EXPECT_EQ(app->wait_exit(5s), 0) << app->stderr_text();

    const std::vector<std::string> ours = {".dorvan-indirme-taze", ".dorvan-kayit-bag"};
    EXPECT_EQ(hidden_in(downloads), ours);
    // The engine's processes went without writing on.
    EXPECT_TRUE(wait_until(
        [&] {
            for (pid_t pid : network) {
                if (::kill(pid, 0) == 0) return false;
            }
            return true;
        },
        kStepTimeout));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(hidden_in(downloads), ours);
    EXPECT_EQ(downloaded(), ours);
}

// Downloads on a file system of its own, too small for the export: the page says so at once,
// the log names the system's error, nothing is left, and a small export still saves.
TEST_F(SaveFaults, AFullDiskIsToldAsSuch) {
    const fs::path downloads = desktop->downloads();
    if (::mount("tmpfs", downloads.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=30m") != 0) {
        GTEST_SKIP() << "cannot mount a small file system on the download folder ("
                     << std::strerror(errno) << "); needs CAP_SYS_ADMIN";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{downloads};

    service->set_page("/", page(std::string(kExports) + R"js(
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  exportBlob('buyuk.bin', bigBlob(128));
  await until(function () { return alerts.length >= 1; }, 20000);
  exportBlob('kucuk.txt', new Blob(['kucuk']));
  await until(function () { return saved.length >= 1; }, 20000);
  report({type: 'full', alerts: alerts, saved: saved});
})();
)js"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto r = wait_for_report({{"type", "full"}}, kStartTimeout);
    ASSERT_TRUE(r) << app->stderr_text();
    // The system's reason, not the update advice of a desktop side that never answered: the
    // page was told by the answer itself (how soon is the bridge's timing, not checked here).
    EXPECT_EQ((*r)["alerts"], nlohmann::json::array({kNoSpaceAlertText}));
    EXPECT_EQ((*r)["saved"], nlohmann::json::array({in_downloads("kucuk.txt")}));
    EXPECT_EQ(downloaded(), std::vector<std::string>{"kucuk.txt"});
    EXPECT_NE(app->stderr_text().find("No space left on device"), std::string::npos)
        << app->stderr_text();
}

// The download folder moved aside and a new one made while an export is written: the page
// hears that the folder failed it, and neither folder keeps a partial or finished file.
TEST_F(SaveFaults, ADownloadFolderMovedAsideKeepsNoPartialFile) {
    service->set_page("/", big_export_at_step_one());
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "ready"}}, kStartTimeout)) << app->stderr_text();
    set_step(1);
    const fs::path downloads = desktop->downloads();
    const fs::path aside = desktop->home() / "Downloads.eski";
    ASSERT_TRUE(export_being_written(downloads)) << app->stderr_text();
    fs::rename(downloads, aside);
    fs::create_directory(downloads);

    // The alert for a failure the desktop side reports is shown with the full disk; here, what
    // the page hears.
    EXPECT_TRUE(wait_for_report({{"type", "state"}, {"state", "failed"}, {"reason", "folder"}},
                                kStartTimeout))
        << nlohmann::json(service->reports()).dump() << app->stderr_text();
    EXPECT_TRUE(reports_matching({{"type", "state"}, {"state", "saved"}}).empty());
    EXPECT_TRUE(wait_until([&] { return hidden_in(aside).empty(); }, kStepTimeout))
        << ::testing::PrintToString(hidden_in(aside));
    EXPECT_EQ(downloaded(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(aside / "buyuk.bin"));
}

}  // namespace
}  // namespace dorvan::test
