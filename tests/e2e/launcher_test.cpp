// The count and progress on the launcher icon, as a dock or task manager hears them: Update
// signals of com.canonical.Unity.LauncherEntry for the application's desktop entry, and the
// answer to Query for one that comes later.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/rig/launcher_listener.hpp"

namespace dorvan::test {
namespace {

constexpr const char* kAppUri = "application://com.dorvan.desktop.desktop";

constexpr const char* kScript = R"js(
function stats(counts) { shell.event.emit('dorvan-stats', counts); }
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await step(1);
  stats({bell: 5, todo: 2});
  await step(2);
  stats({bell: 0, todo: 2});
  await step(3);
  userClick(anchor('/__test/hizli.csv'));
  await step(4);
  userClick(anchor('/__test/yavas.csv'));
})();
)js";

class Launcher : public BridgeSession {
  protected:
    // The last update, once one satisfies pred.
    bool wait_for_update(const std::function<bool(const nlohmann::json&)>& pred) const {
        return wait_until(
            [&] {
                const auto updates = listener->updates();
                return !updates.empty() && pred(updates.back());
            },
            kStepTimeout);
    }

    std::string query() const {
        return desktop
            ->run_tool({"gdbus", "call", "--session", "--dest", "com.dorvan.desktop",
                        "--object-path", "/com/dorvan/desktop/launcher", "--method",
                        "com.canonical.Unity.LauncherEntry.Query"})
            .value_or("no answer");
    }

    std::unique_ptr<LauncherListener> listener;
};

TEST_F(Launcher, TheBellCountAndLongSavesShowOnTheLauncherIcon) {
    listener = LauncherListener::start(*desktop);
    ASSERT_TRUE(listener);
    Page file;
    file.body = std::string(256 * 1024, 'x');
    file.content_type = "text/csv";
    file.headers = {{"Content-Disposition", "attachment"}};
    service->set_page("/__test/hizli.csv", file);
    file.pause_midway = std::chrono::milliseconds(3000);
    service->set_page("/__test/yavas.csv", file);
    service->set_page("/", page(kScript));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());

    set_step(1);
    ASSERT_TRUE(wait_for_update([](const nlohmann::json& u) { return u.value("count", 0) == 5; }))
        << ::testing::PrintToString(listener->updates()) << app->stderr_text();
    {
        const auto update = listener->updates().back();
        SCOPED_TRACE(update.dump());
        EXPECT_EQ(update["app_uri"], kAppUri);
        EXPECT_EQ(update["count-visible"], true);
        EXPECT_EQ(update["progress-visible"], false);
        const auto answer = query();
        EXPECT_NE(answer.find(std::string("('") + kAppUri + "', {"), std::string::npos) << answer;
        EXPECT_NE(answer.find("'count': <int64 5>"), std::string::npos) << answer;
        EXPECT_NE(answer.find("'count-visible': <true>"), std::string::npos) << answer;
    }

    set_step(2);
    EXPECT_TRUE(wait_for_update([](const nlohmann::json& u) {
        return u.value("count-visible", true) == false;
    })) << "no count at 0: "
        << ::testing::PrintToString(listener->updates());

    set_step(3);
    ASSERT_TRUE(wait_for_downloads({"hizli.csv"})) << app->stderr_text();
    set_step(4);
    ASSERT_TRUE(wait_for_downloads({"hizli.csv", "yavas.csv"})) << app->stderr_text();
    EXPECT_TRUE(wait_for_update(
        [](const nlohmann::json& u) { return u.value("progress-visible", true) == false; }));
    const auto updates = listener->updates();
    SCOPED_TRACE(::testing::PrintToString(updates));
    // The quick save showed nothing; the long one showed the half that came before the pause
    // once it had run a second, then grew with the rest, and the bar went when it ended. No
    // count showed meanwhile.
    std::vector<double> progress;
    for (const auto& u : updates) {
        if (u.value("progress-visible", false)) progress.push_back(u["progress"].get<double>());
        EXPECT_EQ(u["count-visible"], u["count"].get<int>() > 0);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.5);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 1.0);
}

}  // namespace
}  // namespace dorvan::test
