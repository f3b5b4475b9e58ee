// Files saved in a burst are revealed together: the first at once, the rest in one reveal when
// two seconds have passed. Seen from a recording file manager on the desktop's bus (ShowItems
// with the files' addresses), then, once it is gone, from the recording xdg-open (the folder).
#include <glib.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "support/rig/file_manager.hpp"

namespace dorvan::test {
namespace {

// A save after a quiet period, then a burst while the interval of its reveal runs. The page
// reports what was saved, in the order the shell saved it, and how long that took; it waits past
// the next interval first, so that every reveal of the burst has happened by then.
constexpr const char* kScript = R"js(
function save(name) {
  window.__dorvanSaveFile(name, new Blob([name], {type: 'text/plain'}));
}
async function burst(names) {
  var before = saved.length, t0 = Date.now();
  save(names[0]);
  if (!await until(function () { return saved.length > before; }, 20000)) return null;
  names.slice(1).forEach(save);
  if (!await until(function () { return saved.length >= before + names.length; }, 20000)) {
    return null;
  }
  var spanMs = Date.now() - t0;
  await sleep(3000);
  return {saved: saved.slice(before), spanMs: spanMs};
}
(async function () {
  if (!await bridgeReady()) return report({type: 'ready', ok: false});
  await hearSaved();
  report({type: 'shown', burst: await burst(['ilk.txt', 'rapor 1.csv', 'a.txt', 'b.txt', 'a.txt'])});
  await step(1);
  await sleep(2500);
  report({type: 'opened', burst: await burst(['c.txt', 'd.txt', 'c.txt'])});
})();
)js";

// How many reveals a burst may take: the first file at once, then one reveal at the end of each
// interval in which the rest came. A burst that took under 1.5 s (the usual case) came within
// the first interval, with room to spare for the hand-over to the main loop: two reveals.
std::size_t most_reveals(const nlohmann::json& burst) {
    const auto span_ms = burst["spanMs"].get<long long>();
    return 2 + static_cast<std::size_t>((span_ms + 500) / 2000);
}

std::string file_uri(const std::string& path) {
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr),
                                                  g_free);
    return uri ? uri.get() : "";
}

std::vector<std::string> all_uris(const std::vector<ShowItemsCall>& calls) {
    std::vector<std::string> out;
    for (const auto& call : calls) out.insert(out.end(), call.uris.begin(), call.uris.end());
    return out;
}

class Reveal : public BridgeSession {
  protected:
    std::vector<std::string> saved_paths(const nlohmann::json& burst) const {
        return burst["saved"].get<std::vector<std::string>>();
    }
};

TEST_F(Reveal, FilesSavedInABurstAreRevealedTogether) {
    auto file_manager = RecordingFileManager::start(*desktop);
    ASSERT_TRUE(file_manager);
    service->set_page("/", page(kScript));
    set_step(0);
    ASSERT_NO_FATAL_FAILURE(start_app());

    {
        SCOPED_TRACE("with a file manager");
        auto shown = wait_for_report({{"type", "shown"}}, kStepTimeout + 30s);
        ASSERT_TRUE(shown) << app->stderr_text();
        SCOPED_TRACE(shown->dump());
        const auto& burst = (*shown)["burst"];
        ASSERT_TRUE(burst.is_object()) << "a save went unanswered";
        const auto paths = saved_paths(burst);
        ASSERT_EQ(paths.size(), 5u);
        EXPECT_EQ(paths.back(), (desktop->downloads() / "a (2).txt").string());
        std::vector<std::string> uris;
        for (const auto& p : paths) uris.push_back(file_uri(p));

        EXPECT_TRUE(wait_until(
            [&] { return all_uris(file_manager->show_items_calls()).size() >= uris.size(); },
            kStepTimeout));
        const auto calls = file_manager->show_items_calls();
        std::string shown_text;
        for (const auto& call : calls) {
            shown_text +=
                std::to_string(call.at.count()) + " " + ::testing::PrintToString(call.uris) + "\n";
        }
        SCOPED_TRACE(shown_text);
        // Every file once, in the order saved; the first alone, as it came after a quiet period.
        EXPECT_EQ(all_uris(calls), uris);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().uris, std::vector<std::string>{uris.front()});
        EXPECT_LE(calls.size(), most_reveals(burst));
        // Never two reveals within the interval (less a margin for the bus's delivery).
        for (std::size_t i = 1; i < calls.size(); ++i) {
            EXPECT_GE(calls[i].at - calls[i - 1].at, 1000ms) << i;
        }
        // Each call carries the desktop's permission for the file manager's window to take focus:
        // on this X11 desktop, the server time of the action.
        for (const auto& call : calls) {
            EXPECT_TRUE(call.startup_id.rfind("_TIME", 0) == 0 && call.startup_id.size() > 5 &&
                        call.startup_id != "_TIME0")
                << call.startup_id;
        }
        // The file manager answered: no folder was opened.
        EXPECT_EQ(desktop->xdg_open_calls(), std::vector<std::vector<std::string>>{});
    }

    {
        SCOPED_TRACE("without a file manager");
        ASSERT_TRUE(file_manager->stop());
        set_step(1);
        auto opened = wait_for_report({{"type", "opened"}}, kStepTimeout + 30s);
        ASSERT_TRUE(opened) << app->stderr_text();
        SCOPED_TRACE(opened->dump());
        const auto& burst = (*opened)["burst"];
        ASSERT_TRUE(burst.is_object()) << "a save went unanswered";
        ASSERT_EQ(saved_paths(burst).size(), 3u);
        // The Downloads folder once for the first file, once for the rest: one folder per reveal.
        EXPECT_TRUE(
            wait_until([&] { return desktop->xdg_open_calls().size() >= 2; }, kStepTimeout));
        const auto calls = desktop->xdg_open_calls();
        SCOPED_TRACE(::testing::PrintToString(calls));
        for (const auto& call : calls) {
            EXPECT_EQ(call, std::vector<std::string>{desktop->downloads().string()});
        }
        EXPECT_GE(calls.size(), 2u);
        EXPECT_LE(calls.size(), most_reveals(burst));
    }
}

}  // namespace
}  // namespace dorvan::test
