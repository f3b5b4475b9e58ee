// Which origins may show desktop notifications, what a click on one does, and which ones ask the
// window for attention.
#include "notifications/notification_hooks.hpp"

#include <gtest/gtest.h>

#include "config/access_rules.hpp"
#include "fake_shell.hpp"

namespace dorvan {
namespace {

TEST(NotificationHooks, OnlyTheServiceOverHttpsAndItsSubdomains) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    const struct {
        const char* origin;  // as WebKit writes origins
        bool permitted;
    } cases[] = {
        {"https://dorvan.localhost", true},
        {"https://dorvan.localhost:43121", true},
        {"https://a.dorvan.localhost", true},
        {"https://a.b.dorvan.localhost:8443", true},
        {"http://dorvan.localhost", false},
        {"https://evil.localhost", false},
        {"https://xdorvan.localhost", false},
        {"https://dorvan.localhost.evil.localhost", false},
        {"https://dorvan.localhost.", false},
        {"dorvan://localhost", false},
        {"null", false},
        {"", false},
    };
    const auto hooks = notification_hooks(rules.value());
    for (const auto& c : cases) {
        EXPECT_EQ(notifications_permitted(rules.value(), c.origin), c.permitted) << c.origin;
        EXPECT_EQ(hooks.permitted(c.origin), c.permitted) << c.origin;
    }
}

TEST(NotificationHooks, AClickBringsTheMainWindowForwardWithoutARoute) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    auto shell = std::make_shared<test::FakeShell>();
    shell->add_window("main");
    notification_hooks(rules.value()).clicked(shell);
    EXPECT_EQ(shell->calls(), (std::vector<std::string>{"lookup main", "main: show",
                                                        "main: unminimize", "main: focus"}));
}

TEST(NotificationHooks, OneSentByAServicePageOfTheMainWindowAsksItForAttention) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    const std::vector<std::string> asks = {"lookup main", "main: attention"};
    const struct {
        const char* window;
        const char* origin;  // of the window's top document when the page showed it
        std::vector<std::string> calls;
    } cases[] = {
        {"main", "https://dorvan.localhost", asks},
        {"main", "https://a.dorvan.localhost:8443", asks},
        {"main", "https://evil.localhost", {}},
        {"main", "dorvan://localhost", {}},
        {"main", "", {}},
        {"other", "https://dorvan.localhost", {}},
        {"", "https://dorvan.localhost", {}},
    };
    for (const auto& c : cases) {
        auto shell = std::make_shared<test::FakeShell>();
        shell->add_window("main");
        shell->add_window("other");
        notification_hooks(rules.value()).sent(shell, {c.window, c.origin});
        EXPECT_EQ(shell->calls(), c.calls) << c.window << " " << c.origin;
    }
}

}  // namespace
}  // namespace dorvan
