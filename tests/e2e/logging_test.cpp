// What the program tells a user on standard error when something the page asked for could not be
// done: one warning under the "dorvan" domain, with no query string or payload in it, and
// nothing at all when everything worked.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using Logging = AppSession;

// The page asks the desktop to open an address whose query must never reach a log.
constexpr const char* kOpenScript = R"js(
window.__DORVAN_SHELL__.event.emit('dorvan-open-url',
    {url: 'https://yardim.localhost/makale?gizli=anahtar123'})
  .then(function () { dorvanReport({type: 'emitted'}); });
)js";

// A folder for PATH holding only an xdg-open that fails the way it does without a handler.
std::string failing_handler_dir(const Desktop& desktop) {
    const auto dir = desktop.home() / "failing-bin";
    std::filesystem::create_directories(dir);
    const auto script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nexit 4\n";
    ::chmod(script.c_str(), 0755);
    return dir.string();
}

TEST_F(Logging, AFailedOutsideOpenIsWarnedOnceWithoutItsQuery) {
    service->set_page("/", scripted_page(kOpenScript));
    const struct {
        const char* name;
        std::string path;  // empty: the rig's recording xdg-open, which succeeds
        const char* warning;
    } cases[] = {
        {"no xdg-open on PATH", (desktop->home() / "empty-bin").string(),
         "cannot open https://yardim.localhost/makale with the system's handler"},
        {"xdg-open fails", failing_handler_dir(*desktop), "xdg-open did not succeed"},
        {"xdg-open works", "", nullptr},
    };
    std::filesystem::create_directories(desktop->home() / "empty-bin");
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env;
        if (!c.path.empty()) env.push_back("PATH=" + c.path);
        app = launch(env);
        ASSERT_TRUE(app);
        ++runs;
        const bool emitted = wait_for_report_count({{"type", "emitted"}}, runs, kStartTimeout);
        ASSERT_TRUE(emitted) << app->stderr_text();
        if (c.warning != nullptr) {
            ASSERT_TRUE(
                wait_until([&] { return app->stderr_text().find(c.warning) != std::string::npos; },
                           kStepTimeout))
                << app->stderr_text();
        } else {
            ASSERT_TRUE(
                wait_until([&] { return !desktop->xdg_open_calls().empty(); }, kStepTimeout));
            // The reaped child is when a failure would be told.
            std::this_thread::sleep_for(1s);
        }
        app->terminate();
        const std::string err = app->stderr_text();
        EXPECT_EQ(err.find("gizli"), std::string::npos) << err;
        EXPECT_EQ(err.find("anahtar123"), std::string::npos) << err;
        if (c.warning != nullptr) {
            const auto first = err.find(c.warning);
            EXPECT_EQ(err.find(c.warning, first + 1), std::string::npos) << "told twice: " << err;
            EXPECT_NE(err.find("dorvan-WARNING"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("dorvan-WARNING"), std::string::npos) << err;
        }
        app.reset();
    }
}

}  // namespace
}  // namespace dorvan::test
