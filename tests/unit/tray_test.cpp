// The tray: its items and menu, the menu handler's actions, and the counter labels, against a
// recording shell. Expected texts are written as UTF-8 bytes, so a look-alike character or a
// variation selector in the program's labels shows up here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "app/setup_step.hpp"
#include "fake_shell.hpp"
#include "support/wait/wait.hpp"
#include "tray/counters.hpp"
#include "tray/menu_handler.hpp"
#include "tray/tray_setup.hpp"

namespace dorvan {
namespace {

using Calls = std::vector<std::string>;

// The space after the last escape matters: a hex escape takes in each hex digit that follows it,
// and the B of the next word is one.
const std::string kBell = "\xF0\x9F\x94\x94 Bildirimler";  // U+1F514
const std::string kTodo = "\xE2\x9C\x94 ToDo Panosu";      // U+2714

// One entry for each item, in the order the items are created. The list reads kTodo and kBell
// while it is being initialised, so both must stay defined above it in this file: globals of one
// file are set up from top to bottom.
const Calls kItemCalls = {
    "item goster Dorvan'\xC4\xB1 G\xC3\xB6ster enabled=1",
    "item yenigorev \xE2\x9E\x95 Yeni G\xC3\xB6rev enabled=1",
    "item ana \xF0\x9F\x8F\xA0 Ana Sayfa enabled=1",
    "item todo " + kTodo + " enabled=1",
    "item takvim \xF0\x9F\x93\x85 Takvim enabled=1",
    "item sohbet \xF0\x9F\x92\xAC Sohbet enabled=1",
    "item bildirim " + kBell + " enabled=1",
    "item yenile \xF0\x9F\x94\x84 Yenile enabled=1",
    "item quit \xC3\x87\xC4\xB1k\xC4\xB1\xC5\x9F enabled=1",
};
// Each dash is a separator. Nine items and four dashes make the thirteen entries that the first
// test counts.
const std::string kMenuCall =
    "menu goster - yenigorev - ana todo takvim sohbet bildirim - yenile - quit";

// Two pixels in one row at four bytes each, hence the eight bytes. They all differ, so a mixed-up
// order or a dropped alpha value would show in the comparison.
std::shared_ptr<test::FakeShell> shell_with_icon() {
    auto shell = std::make_shared<test::FakeShell>();
    shell->icon = {2, 1, {1, 2, 3, 255, 4, 5, 6, 128}};
    return shell;
}

// The whole call list is compared, so an additional call, a missing one or a change of order fails
// here as well as a wrong text.
TEST(TraySetup, NineItemsThirteenEntriesAndTheWindowIcon) {
    auto shell = shell_with_icon();
    auto items = create_tray(shell);
    ASSERT_TRUE(items) << items.error();

    Calls expected = kItemCalls;
    expected.push_back(kMenuCall);
    expected.push_back("tray-icon");
    EXPECT_EQ(shell->calls(), expected);

    ASSERT_EQ(shell->tray_icons.size(), 1u);
    const auto& icon = shell->tray_icons[0];
    EXPECT_EQ(icon.image.width, 2);
    EXPECT_EQ(icon.image.height, 1);
    EXPECT_EQ(icon.image.rgba, shell->icon.rgba);
    EXPECT_NE(icon.image.rgba.data(), shell->icon.rgba.data()) << "the pixels are copied";

    // The icon's menu holds the very items handed to the counter listener.
    auto* menu = dynamic_cast<test::FakeMenu*>(icon.menu.get());
    // The cast gives null for any other menu type, and the lines below dereference the result, so
    // the test has to stop here.
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries.size(), 13u);
    EXPECT_EQ(std::get<webshell::MenuItemHandle>(menu->entries[8]), items.value().bildirim);
    EXPECT_EQ(std::get<webshell::MenuItemHandle>(menu->entries[5]), items.value().todo);
    EXPECT_EQ(items.value().bildirim->id(), "bildirim");
    EXPECT_EQ(items.value().todo->id(), "todo");
}

// The shell records a call even when it refuses it, so calls_made is the place of the failing call
// in the full sequence: "item ana" is the third item, the menu comes tenth after nine items, and
// the tray icon eleventh. A larger count would mean that the step went on after the failure.
TEST(TraySetup, FirstFailureEndsTheStepWithoutTrayIcon) {
    const struct {
        const char* failing;
        std::size_t calls_made;
    } cases[] = {
        {"item goster", 1}, {"item ana", 3}, {"item quit", 9}, {"menu", 10}, {"tray-icon", 11},
    };
    for (const auto& c : cases) {
        auto shell = shell_with_icon();
        // The match is by prefix, so the short texts in the table are enough to pick out one call
        // without repeating its label.
        shell->fail_calls_starting_with(c.failing);
        auto items = create_tray(shell);
        ASSERT_FALSE(items) << c.failing;
        // rfind with position 0 can only match at the very start, so this is a "starts with"
        // check. The shell's own refusal has to come through at the front of the error, and the
        // text after it is left open.
        EXPECT_EQ(items.error().rfind("refused: " + std::string(c.failing), 0), 0u)
            << items.error();
        EXPECT_EQ(shell->calls().size(), c.calls_made) << c.failing;
        EXPECT_TRUE(shell->tray_icons.empty()) << c.failing;
    }
}

// The shell is made without shell_with_icon, so it has no picture to offer. The last recorded call
// is the menu, which shows that the error arises after the items and the menu are built and before
// a tray icon is asked for.
TEST(TraySetup, MissingWindowIconIsAnError) {
    auto shell = std::make_shared<test::FakeShell>();
    auto items = create_tray(shell);
    ASSERT_FALSE(items);
    EXPECT_TRUE(shell->tray_icons.empty());
    EXPECT_EQ(shell->calls().back(), kMenuCall);
}

// The calls once the shell has recorded this many, or two seconds have passed.
Calls wait_for_calls(const test::FakeShell& shell, std::size_t count) {
    // The result of the wait is dropped on purpose: after a timeout the shorter list is returned,
    // and the caller's comparison then fails showing the calls that did arrive.
    test::wait_until([&] { return shell.calls().size() >= count; }, std::chrono::seconds(2));
    return shell.calls();
}

// An empty optional from setup_step means success, and a value is the error.
TEST(SetupStep, TrayThenTheCounterListenerOnTheTrayItems) {
    auto shell = shell_with_icon();
    ASSERT_EQ(setup_step(shell, std::make_shared<PendingExports>()), std::nullopt);
    // Taken before the event is delivered, so that the listener's calls can be cut off from the
    // eleven of the set-up: nine items, the menu and the tray icon.
    const std::size_t made = shell->calls().size();
    ASSERT_EQ(made, kItemCalls.size() + 2);

    // A page's event reaches the listener on the bus's worker, which sets both labels and the
    // launcher's count.
    ASSERT_EQ(shell->event_bus().deliver_from_page({"dorvan-stats", R"({"bell": 2})"}),
              webshell::FromPage::Queued);
    const Calls calls = wait_for_calls(*shell, made + 3);
    EXPECT_EQ(
        Calls(calls.begin() + made, calls.end()),
        (Calls{"label bildirim " + kBell + " (2)", "label todo " + kTodo, "launcher-count 2"}));
}

// The tray icon is the last call of the tray, so everything before it has succeeded when the step
// fails. Unheard, where the test above gets Queued, shows that nobody listens for the event.
TEST(SetupStep, FailedTrayRegistersNoListener) {
    auto shell = shell_with_icon();
    shell->fail_calls_starting_with("tray-icon");
    EXPECT_NE(setup_step(shell, std::make_shared<PendingExports>()), std::nullopt);
    EXPECT_EQ(shell->event_bus().deliver_from_page({"dorvan-stats", "{}"}),
              webshell::FromPage::Unheard);
}

// What every action that brings up the window starts with. The order is part of the expectation.
const Calls kShow = {"lookup main", "main: show", "main: unminimize", "main: focus"};

// The route goes between single quotes in the script. There is no second "lookup main" here: a
// section uses the window that was looked up for showing it, unlike the chat entry in the table
// below.
Calls shown_at(const std::string& route) {
    Calls calls = kShow;
    calls.push_back("main: eval window.location.hash='" + route + "'");
    return calls;
}

TEST(TrayMenuHandler, ActionTable) {
    // The chat entry looks the window up twice, once to show it and once more for its script. The
    // script tests for the function before calling it, so a page that does not define it is left
    // alone.
    Calls sohbet = kShow;
    sohbet.push_back("lookup main");
    sohbet.push_back("main: eval window.dorvanChatAc && window.dorvanChatAc()");
    const struct {
        std::string id;
        Calls expected;
    } cases[] = {
        {"goster", kShow},
        {"yenigorev", shown_at("#/todohome")},
        {"ana", shown_at("#/home")},
        {"todo", shown_at("#/todoboard")},
        {"takvim", shown_at("#/calendar")},
        {"sohbet", sohbet},
        {"bildirim", shown_at("#/notifications")},
        {"yenile", {"lookup main", "main: eval window.location.reload()"}},
        {"quit", {"exit 0"}},
        // Byte for byte: other case, surrounding spaces, other menus' ids do nothing.
        {"Quit", {}},
        {"GOSTER", {}},
        {" goster", {}},
        {"goster ", {}},
        {"yenile\n", {}},
        {"", {}},
        {"app.quit", {}},
        {"bildirimler", {}},
    };
    // A new shell for each id keeps the calls of one case out of the next. For the unknown ids the
    // expected list is empty, so not even a window lookup may happen.
    for (const auto& c : cases) {
        auto shell = std::make_shared<test::FakeShell>();
        shell->add_window("main");
        on_tray_menu(shell, c.id);
        EXPECT_EQ(shell->calls(), c.expected) << "id '" << c.id << "'";
    }
}

// The web view's error page in the window: no page to run a script, so the sections, the chat
// and "yenile" load the service's start address, with the section's route.
TEST(TrayMenuHandler, FromTheErrorPageBackToTheService) {
    // Takes the list by value, so kShow itself stays as it is while the additional calls are
    // appended to the copy.
    auto then = [](Calls calls, std::initializer_list<std::string> more) {
        calls.insert(calls.end(), more);
        return calls;
    };
    // The route appears without the '#' it has in the page's script: "#/calendar" becomes
    // "/calendar". A dash is recorded where no route goes along, as for the chat and "yenile".
    // "goster" only shows the window and loads nothing.
    const struct {
        std::string id;
        Calls expected;
    } cases[] = {
        {"takvim", then(kShow, {"main: load-start /calendar"})},
        {"yenigorev", then(kShow, {"main: load-start /todohome"})},
        {"sohbet", then(kShow, {"lookup main", "main: load-start -"})},
        {"yenile", {"lookup main", "main: load-start -"}},
        {"goster", kShow},
    };
    for (const auto& c : cases) {
        auto shell = std::make_shared<test::FakeShell>();
        shell->add_window("main").error_page = true;
        on_tray_menu(shell, c.id);
        EXPECT_EQ(shell->calls(), c.expected) << "id '" << c.id << "'";
    }
}

// A window exists, but under another label, so the handler must not fall back on whichever window
// it finds. The number of lookups is left open, and only calls of another kind fail the test.
TEST(TrayMenuHandler, WithoutMainWindowNoScriptRuns) {
    for (const char* id : {"sohbet", "yenile", "todo"}) {
        auto shell = std::make_shared<test::FakeShell>();
        shell->add_window("other");
        on_tray_menu(shell, id);
        for (const auto& call : shell->calls()) EXPECT_EQ(call, "lookup main") << id;
    }
}

// Both refusals are in force together. Only the last call is checked: the script has to come after
// the failed steps, whatever was recorded between them.
TEST(TrayMenuHandler, ChatScriptRunsEvenWhenShowingFails) {
    auto shell = std::make_shared<test::FakeShell>();
    shell->add_window("main");
    shell->fail_calls_starting_with("main: show");
    shell->fail_calls_starting_with("main: focus");
    on_tray_menu(shell, "sohbet");
    EXPECT_EQ(shell->calls().back(), "main: eval window.dorvanChatAc && window.dorvanChatAc()");
}

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// Separates two outcomes: no value at all for text that is not JSON, and a count of 0 for a member
// that is absent or not a whole number that fits 64 signed bits. Too large a number becomes 0 and
// is not cut to the limit: 9223372036854775807 is kept, 9223372036854775808 gives 0. The way a
// number is written decides too, so 2.0 and 2e0 give 0. Negative numbers pass unchanged, and the
// labels deal with them.
TEST(TrayCounters, CountRule) {
    const struct {
        const char* payload;
        std::optional<std::pair<std::int64_t, std::int64_t>> counts;  // bell, todo
    } cases[] = {
        {R"({"bell": 5, "todo": 3})", {{5, 3}}},
        {R"({"bell": 0, "todo": 0})", {{0, 0}}},
        {R"({"bell": 7})", {{7, 0}}},
        {R"({"todo": 4, "other": 9, "Bell": 2})", {{0, 4}}},
        {R"({"bell": 250})", {{250, 0}}},
        {R"({"bell": 9223372036854775807})", {{kMax, 0}}},
        {R"({"bell": 9223372036854775808})", {{0, 0}}},
        {R"({"bell": 18446744073709551616})", {{0, 0}}},
        {R"({"bell": -2, "todo": -9223372036854775808})",
         {{-2, std::numeric_limits<std::int64_t>::min()}}},
        {R"({"bell": -9223372036854775809})", {{0, 0}}},
        {R"({"bell": 2.0, "todo": 2e0})", {{0, 0}}},
        {R"({"bell": 7.5, "todo": 1E2})", {{0, 0}}},
        {R"({"bell": -0, "todo": 0.0})", {{0, 0}}},
        {R"({"bell": "5", "todo": "x"})", {{0, 0}}},
        {R"({"bell": true, "todo": false})", {{0, 0}}},
        {R"({"bell": null, "todo": [3]})", {{0, 0}}},
        {R"({"bell": {"n": 1}})", {{0, 0}}},
        // Valid JSON that is not an object.
        {"null", {{0, 0}}},
        {"[]", {{0, 0}}},
        {"5", {{0, 0}}},
        {R"("x")", {{0, 0}}},
        {" {\"bell\": 1}\n", {{1, 0}}},
        // Not JSON.
        {"{bell: 5}", std::nullopt},
        {"", std::nullopt},
        {R"({"bell": 5} x)", std::nullopt},
        {R"({"bell": 05})", std::nullopt},
        {R"({"bell": 5,})", std::nullopt},
        {"{\"bell\": 5, \"t\": \"\xFF\"}", std::nullopt},
        // Beyond the range of a double: valid JSON, counts 0, and the other member still counts.
        {R"({"bell": 1e400, "todo": 3})", {{0, 3}}},
        {R"({"bell": 2, "todo": -1e400})", {{2, 0}}},
        {R"({"bell": 1e-400, "todo": 123456789012345678901234567890})", {{0, 0}}},
        {R"({"b\u0065ll": 4})", {{4, 0}}},
        // A repeated member: the last one counts.
        {R"({"bell": 5, "bell": 7})", {{7, 0}}},
    };
    for (const auto& c : cases) {
        const auto counts = read_stats(c.payload);
        ASSERT_EQ(counts.has_value(), c.counts.has_value()) << c.payload;
        // Payloads that are not JSON have been checked in full by now, and reading through the
        // empty optionals below would be undefined.
        if (!counts) continue;
        EXPECT_EQ(counts->bell, c.counts->first) << c.payload;
        EXPECT_EQ(counts->todo, c.counts->second) << c.payload;
    }
}

// A number is shown only above zero, so 0 and negative counts both give the plain text. The
// largest value is there to show that it is written out in full, with no "99+" style of
// shortening.
TEST(TrayCounters, Labels) {
    // The spaces belong to the label, and the first one after the bullet also ends its escape: the
    // b that follows is a hex digit and would be read as part of it.
    const std::string bullet_today = " \xE2\x80\xA2 bug\xC3\xBCn ";  // U+2022, u U+00FC
    EXPECT_EQ(bildirim_label(5), kBell + " (5)");
    EXPECT_EQ(bildirim_label(250), kBell + " (250)");
    EXPECT_EQ(bildirim_label(kMax), kBell + " (9223372036854775807)");
    EXPECT_EQ(bildirim_label(0), kBell);
    EXPECT_EQ(bildirim_label(-2), kBell);
    EXPECT_EQ(todo_label(3), kTodo + bullet_today + "3");
    EXPECT_EQ(todo_label(kMax), kTodo + bullet_today + "9223372036854775807");
    EXPECT_EQ(todo_label(0), kTodo);
    EXPECT_EQ(todo_label(std::numeric_limits<std::int64_t>::min()), kTodo);
}

// "[]" and "{bell: 5}" mark the difference that matters: valid JSON without counts clears both
// labels and sets the launcher to 0, while unreadable text makes no call and so leaves the earlier
// counts standing.
TEST(TrayCounters, ListenerSetsBothLabelsAndTheLauncherCountOrNothing) {
    const struct {
        const char* payload;
        Calls expected;
    } cases[] = {
        {R"({"bell": 5, "todo": 3})",
         {"label bildirim " + kBell + " (5)",
          "label todo " + kTodo + " \xE2\x80\xA2 bug\xC3\xBCn 3", "launcher-count 5"}},
        {R"({"bell": 7})",
         {"label bildirim " + kBell + " (7)", "label todo " + kTodo, "launcher-count 7"}},
        {R"({"bell": 1e400, "todo": 3})",
         {"label bildirim " + kBell, "label todo " + kTodo + " \xE2\x80\xA2 bug\xC3\xBCn 3",
          "launcher-count 0"}},
        {"[]", {"label bildirim " + kBell, "label todo " + kTodo, "launcher-count 0"}},
        {"{bell: 5}", {}},
    };
    for (const auto& c : cases) {
        auto shell = std::make_shared<test::FakeShell>();
        // The fake items are given the shell so that their label changes land in the same call
        // list as the launcher's count, which lets one comparison check the order across all
        // three.
        CounterItems items{std::make_shared<test::FakeMenuItem>(*shell, "bildirim"),
                           std::make_shared<test::FakeMenuItem>(*shell, "todo")};
        // Called directly and not through the event bus, so the calls are complete on return and
        // no waiting is needed.
        apply_stats(c.payload, items, *shell);
        EXPECT_EQ(shell->calls(), c.expected) << c.payload;
    }
}

TEST(TrayCounters, AFailedLabelDoesNotStopTheOther) {
    auto shell = std::make_shared<test::FakeShell>();
    shell->fail_calls_starting_with("label bildirim");
    CounterItems items{std::make_shared<test::FakeMenuItem>(*shell, "bildirim"),
                       std::make_shared<test::FakeMenuItem>(*shell, "todo")};
    apply_stats(R"({"bell": 1, "todo": 2})", items, *shell);
    ASSERT_EQ(shell->calls().size(), 3u);
    EXPECT_EQ(shell->calls()[1], "label todo " + kTodo + " \xE2\x80\xA2 bug\xC3\xBCn 2");
    EXPECT_EQ(shell->calls()[2], "launcher-count 1");
}

}  // namespace
}  // namespace dorvan
