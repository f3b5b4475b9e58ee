// Which callers the built-in access rules admit: addresses, look-alikes, labels and operations.
#include <gtest/gtest.h>

#include "config/access_rules.hpp"
#include "webshell/common/access_check.hpp"

namespace dorvan {
namespace {

using webshell::CallerOrigin;
using webshell::LocalOrigin;
using webshell::PageOperation;

// The `permitted` column of the table below holds for these four alike.
constexpr PageOperation kEventOperations[] = {PageOperation::Emit, PageOperation::EmitTo,
                                              PageOperation::Listen, PageOperation::Unlisten};
// Samples from outside the event group, expected to be refused even on rows marked permitted.
constexpr PageOperation kOtherOperations[] = {
    PageOperation::AppGetName, PageOperation::AppGetVersion, PageOperation::WindowSetTitle,
    PageOperation::WebviewSetZoom};

// The caller as the backend establishes it: the shell's own origin is local, all else remote.
CallerOrigin caller(const char* address) {
    return webshell::caller_origin(address, "dorvan", "localhost");
}

// Crosses each row with eight operations. A row is permitted when its label is exactly "main" and
// its address is either https on the service host or a subdomain of it, or the shell's own page.
// The service host matches in any letter case and on any port, as with ":8443", whereas a port on
// the shell's own scheme makes the caller foreign. Userinfo, a trailing dot, an empty label as in
// "a..dorvan.localhost" and a percent escape in the host are each refused.
TEST(AccessRules, EventOperationsOnlyForTheServiceItsSubdomainsAndTheShellsOwnPage) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    // Has to stop the test here, since the loops below read `rules.value()`.
    ASSERT_TRUE(rules) << rules.error();
    // Refused rows mostly differ from a permitted one in a single respect, so a failure points to
    // the part of the check that changed. Keep that when adding rows.
    const struct {
        const char* address;
        const char* label;
        bool permitted;
    } cases[] = {
        {"https://dorvan.localhost/", "main", true},
        {"https://dorvan.localhost/#/home", "main", true},
        {"https://dorvan.localhost/any/path?q=1#frag", "main", true},
        {"https://dorvan.localhost:8443/", "main", true},
        {"https://DORVAN.LocalHost/", "main", true},
        {"https://a.dorvan.localhost/", "main", true},
        {"https://a.b.dorvan.localhost/x", "main", true},
        {"https://x.y.z.w.dorvan.localhost:1/", "main", true},
        {"dorvan://localhost/", "main", true},
        {"dorvan://localhost/index.html?x#y", "main", true},
        // The right caller in another window.
        {"https://dorvan.localhost/", "other", false},
        {"https://a.dorvan.localhost/", "Main", false},
        {"dorvan://localhost/", "other", false},
        // Other schemes of the service host.
        {"http://dorvan.localhost/", "main", false},
        {"http://a.dorvan.localhost/", "main", false},
        {"wss://dorvan.localhost/", "main", false},
        {"file:///home/user/dorvan.localhost/", "main", false},
        {"data:text/html,<p>dorvan.localhost</p>", "main", false},
        {"blob:https://dorvan.localhost/8f0e7a0c", "main", false},
        {"about:blank", "main", false},
        {"about:srcdoc", "main", false},
        // Foreign hosts and look-alikes.
        {"https://evil.localhost/", "main", false},
        {"https://xdorvan.localhost/", "main", false},
        {"https://dorvan.localhost.evil.localhost/", "main", false},
        {"https://dorvan.localhost@evil.localhost/", "main", false},
        {"https://user:pw@dorvan.localhost/", "main", false},
        {"https://dorvan.localhost./", "main", false},
        {"https://a.dorvan.localhost./", "main", false},
        {"https://.dorvan.localhost/", "main", false},
        {"https://a..dorvan.localhost/", "main", false},
        {"https://x%2e.dorvan.localhost/", "main", false},
        {"https://a@b@dorvan.localhost/", "main", false},
        {"https://localhost/", "main", false},
        {"https://127.0.0.1/", "main", false},
        {"", "main", false},
        // Not the shell's own origin: another port, userinfo or host on its scheme.
        {"dorvan://localhost:8080/", "main", false},
        {"dorvan://me@localhost/", "main", false},
        {"dorvan://dorvan.localhost/", "main", false},
    };
    for (const auto& c : cases) {
        for (auto operation : kEventOperations) {
            // The message carries address, label and operation number, because one row produces
            // several checks and the line alone would not identify the failing one.
            EXPECT_EQ(
                webshell::page_call_permitted(rules.value(), operation, c.label, caller(c.address)),
                c.permitted)
                << c.address << " in " << c.label << ", operation " << static_cast<int>(operation);
        }
        // No rule names the other operations: refused to every caller.
        for (auto operation : kOtherOperations) {
            EXPECT_FALSE(
                webshell::page_call_permitted(rules.value(), operation, c.label, caller(c.address)))
                << c.address;
        }
    }
}

// Covers the two halves of the decision separately: first how an address is classed as local or
// remote, then how each kind of rule treats each kind of caller. The second half builds its rules
// and callers by hand, so it depends neither on `build_access_rules` nor on address parsing.
TEST(AccessRules, OnlyTheRealAddressMakesACallerLocal) {
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(caller("dorvan://localhost/")));
    // Path, query and fragment do not affect the result; the next three lines change the port, the
    // host and the scheme in turn, and each makes the caller remote.
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(caller("dorvan://localhost/a?b#c")));
    EXPECT_FALSE(std::holds_alternative<LocalOrigin>(caller("dorvan://localhost:1/")));
    EXPECT_FALSE(std::holds_alternative<LocalOrigin>(caller("dorvan://evil.localhost/")));
    EXPECT_FALSE(std::holds_alternative<LocalOrigin>(caller("https://localhost/")));

    // A remote pattern never admits the shell's own address, and the local rule never a
    // remote one: the two rule kinds do not overlap.
    const std::vector<webshell::PageAccessRule> only_remote = {
        {"main", webshell::RemotePattern{"dorvan", "localhost", false}, PageOperation::Emit}};
    // The pattern spells out the scheme and host of the shell's own page, yet the local caller is
    // refused. The kind of origin decides, not a textual match.
    EXPECT_FALSE(webshell::page_call_permitted(only_remote, PageOperation::Emit, "main",
                                               CallerOrigin{LocalOrigin{}}));
    // A rule without a remote pattern is the local kind.
    const std::vector<webshell::PageAccessRule> only_local = {
        {"main", std::nullopt, PageOperation::Emit}};
    // Label and operation both match the rule here, so the refusal can only come from the caller
    // being remote.
    EXPECT_FALSE(
        webshell::page_call_permitted(only_local, PageOperation::Emit, "main",
                                      CallerOrigin{std::string("https://dorvan.localhost/")}));
    // The counterpart that must pass: it shows that the rule works, so the refusals around it are
    // not caused by a rule that admits nobody.
    EXPECT_TRUE(webshell::page_call_permitted(only_local, PageOperation::Emit, "main",
                                              CallerOrigin{LocalOrigin{}}));
    // A rule for another operation does not carry over.
    EXPECT_FALSE(webshell::page_call_permitted(only_local, PageOperation::Listen, "main",
                                               CallerOrigin{LocalOrigin{}}));
}

}  // namespace
}  // namespace dorvan
