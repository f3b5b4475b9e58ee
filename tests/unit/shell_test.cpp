// goster, the run-event handler and the window-event hook against a recording shell.
#include <gtest/gtest.h>

#include "app/run_event_handler.hpp"
#include "fake_shell.hpp"
#include "main_window/goster.hpp"
#include "main_window/window_hooks.hpp"
#include "page_bridge/open_bridge.hpp"

namespace dorvan {
namespace {

using Calls = std::vector<std::string>;

// The expected calls are the full record in order, so an extra, missing or swapped call fails the
// case. Without a route no script runs.
struct GosterCase {
    const char* name;
    std::optional<std::string_view> route;
    Calls expected;
};

TEST(Goster, ShowsUnminimisesFocusesThenRoutes) {
    const GosterCase cases[] = {
        {"no route",
         std::nullopt,
         {"lookup main", "main: show", "main: unminimize", "main: focus"}},
        {"calendar",
         "#/calendar",
         {"lookup main", "main: show", "main: unminimize", "main: focus",
          "main: eval window.location.hash='#/calendar'"}},
        {"home",
         "#/home",
         {"lookup main", "main: show", "main: unminimize", "main: focus",
          "main: eval window.location.hash='#/home'"}},
    };
    for (const auto& c : cases) {
        // A new shell for each case, because the recorded calls add up.
        auto shell = std::make_shared<test::FakeShell>();
        shell->add_window("main");
        goster(shell, c.route);
        EXPECT_EQ(shell->calls(), c.expected) << c.name;
    }
}

TEST(Goster, EveryStepRunsWhenEarlierOnesFail) {
    auto shell = std::make_shared<test::FakeShell>();
    shell->add_window("main");
    // A call that fails is still recorded, so the expected list is the same as for a run where
    // each step succeeds.
    shell->fail_calls_starting_with("main: show");
    shell->fail_calls_starting_with("main: unminimize");
    shell->fail_calls_starting_with("main: focus");
    goster(shell, "#/todoboard");
    EXPECT_EQ(shell->calls(), (Calls{"lookup main", "main: show", "main: unminimize", "main: focus",
                                     "main: eval window.location.hash='#/todoboard'"}));
}

TEST(Goster, WithoutMainWindowDoesNothing) {
    auto shell = std::make_shared<test::FakeShell>();
    shell->add_window("other");
    goster(shell, "#/home");
    // The lookup is the only call: the window named "other" is not used in place of the main one.
    EXPECT_EQ(shell->calls(), (Calls{"lookup main"}));
}

TEST(RunEventHandler, OnlyReopenShowsTheWindow) {
    using K = webshell::RunEventKind;
    for (auto kind : {K::Ready, K::ExitRequested, K::Exit}) {
        auto shell = std::make_shared<test::FakeShell>();
        shell->add_window("main");
        webshell::RunEvent event{kind, 0, false};
        on_run_event(shell, event);
        // Not even a lookup may happen for these kinds, and the exit requested is not held back.
        EXPECT_TRUE(shell->calls().empty()) << static_cast<int>(kind);
        EXPECT_FALSE(event.prevent_exit);
    }
    auto shell = std::make_shared<test::FakeShell>();
    shell->add_window("main");
    webshell::RunEvent event{K::Reopen, 0, false};
    on_run_event(shell, event);
    // The same calls as goster makes without a route, so reopening leaves the page where it was.
    EXPECT_EQ(shell->calls(),
              (Calls{"lookup main", "main: show", "main: unminimize", "main: focus"}));
}

TEST(PageLoadHook, EveryFinishedLoadGetsTheWholeBridge) {
    test::FakeShell shell;
    test::FakeWindow window(shell, "main");
    on_page_load(window, {"https://evil.localhost/"});
    on_page_load(window, {"https://dorvan.localhost/"});
    const std::string expected = "main: eval " + std::string(open_bridge_script());
    // Both loads get the same script, whatever address they finished on.
    EXPECT_EQ(shell.calls(), (Calls{expected, expected}));
    // The equality above would also hold for an empty script; this makes sure the script has its
    // marker.
    EXPECT_NE(expected.find("window.__dorvanOpenBridge = true"), std::string::npos);
}

TEST(WindowEventHook, CloseHidesAndIsPreventedEvenWhenHidingFails) {
    // prevent_close must be set in both rounds. If it depended on hiding, a failed hide would let
    // the window close. Hiding is tried once, without a retry.
    for (bool hide_fails : {false, true}) {
        test::FakeShell shell;
        if (hide_fails) shell.fail_calls_starting_with("main: hide");
        test::FakeWindow window(shell, "main");
        webshell::WindowEvent event{webshell::WindowEventKind::CloseRequested, false};
        on_window_event(window, event);
        EXPECT_TRUE(event.prevent_close);
        EXPECT_EQ(shell.calls(), (Calls{"main: hide"}));
    }
}

}  // namespace
}  // namespace dorvan
