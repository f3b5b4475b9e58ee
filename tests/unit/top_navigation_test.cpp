// Where a navigation of the main window's top document goes.
#include <gtest/gtest.h>

#include "config/access_rules.hpp"
#include "outside_links/top_navigation.hpp"
#include "webshell/common/access_check.hpp"

namespace dorvan {
namespace {

using webshell::NavigationVerdict;
constexpr auto Load = NavigationVerdict::Load;
constexpr auto Outside = NavigationVerdict::OpenOutside;
constexpr auto Drop = NavigationVerdict::Drop;

TEST(TopNavigation, UserActionsKeepOtherSitesOutOfTheWindow) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    const char* service = "https://dorvan.localhost/#/home";
    const char* provider = "https://giris.localhost/oturum";
    const struct {
        const char* top;  // nullptr: nothing committed yet
        const char* address;
        bool user_action;
        bool redirect;
        NavigationVerdict verdict;
        const char* touched = nullptr;  // a frame the user touched
    } cases[] = {
        // Another site on a user action, from any frame: its https, http, mailto and tel
        // addresses go to the system's handler, byte for byte as the bridge's outside links.
        {service, "https://evil.localhost/x?q=1", true, false, Outside},
        {service, "http://evil.localhost/x", true, false, Outside},
        {service, "mailto:a@evil.localhost", true, false, Outside},
        {service, "tel:+905551112233", true, false, Outside},
        {service, "http://dorvan.localhost/", true, false, Outside},
        {service, "https://xdorvan.localhost/", true, false, Outside},
        {service, "https://dorvan.localhost@evil.localhost/", true, false, Outside},
        {"dorvan://localhost/", "https://evil.localhost/", true, false, Outside},
        {nullptr, "https://evil.localhost/", true, false, Outside},
        // ... and every other address is dropped.
        {service, "blob:https://evil.localhost/5c1e-77", true, false, Drop},
        {service, "data:text/html,<h1>x</h1>", true, false, Drop},
        {service, "about:blank", true, false, Drop},
        {service, "ftp://evil.localhost/x", true, false, Drop},
        {service, "HTTPS://evil.localhost/", true, false, Drop},
        {service, "javascript:alert(1)", true, false, Drop},
        {service, "", true, false, Drop},
        // The service, its subdomains, its own content and the shell's page load.
        {service, "https://dorvan.localhost/login", true, false, Load},
        {service, "https://a.b.dorvan.localhost:8443/x", true, false, Load},
        {service, "blob:https://dorvan.localhost/5c1e-77", true, false, Load},
        {service, "dorvan://localhost/", true, false, Load},
        // Server redirects and navigations without a user action load in place: a sign-in
        // passes through another host and comes back.
        {service, "https://giris.localhost/oturum", false, false, Load},
        {service, "https://giris.localhost/oturum", true, true, Load},
        {provider, "https://dorvan.localhost/", false, false, Load},
        // A page the window was led to that the rules do not admit (a sign-in provider) goes
        // on as a page does.
        {provider, "https://giris.localhost/dogrula", true, false, Load},
        {provider, "https://dorvan.localhost/", true, false, Load},
        // Once the user touched a frame of another site, a move away without a user action
        // may be that frame's: kept from the window, whatever sent it there.
        {service, "https://evil.localhost/x", false, false, Drop, "https://evil.localhost"},
        {service, "https://giris.localhost/oturum", false, false, Drop, "null"},
        {service, "mailto:a@evil.localhost", false, false, Drop, "https://evil.localhost"},
        // ... but not a redirect, a move to an admitted page, or the user's own click.
        {service, "https://giris.localhost/oturum", false, true, Load, "https://evil.localhost"},
        {service, "https://dorvan.localhost:9/x", false, false, Load, "https://evil.localhost"},
        {service, "https://evil.localhost/x", true, false, Outside, "https://evil.localhost"},
        // A frame of the service's own touched is the service's.
        {service, "https://giris.localhost/oturum", false, false, Load,
         "https://a.dorvan.localhost"},
        // Away from a page not admitted, the window follows as before.
        {provider, "https://evil.localhost/", false, false, Load, "https://evil.localhost"},
    };
    for (const auto& c : cases) {
        webshell::NavigationRequest request;
        request.window_label = "main";
        request.address = c.address;
        request.target = webshell::content_origin(c.address, "dorvan", "localhost");
        if (c.top != nullptr)
            request.top_document = webshell::caller_origin(c.top, "dorvan", "localhost");
        request.user_action = c.user_action;
        request.redirect = c.redirect;
        if (c.touched != nullptr) {
            request.touched_frames.push_back(
                webshell::caller_origin(c.touched, "dorvan", "localhost"));
        }
        EXPECT_EQ(navigation_verdict(rules.value(), request), c.verdict)
            << (c.top ? c.top : "(none)") << " -> " << c.address
            << (c.user_action ? " user action" : "") << (c.redirect ? " redirect" : "")
            << (c.touched ? std::string(" touched ") + c.touched : "");
    }
}

}  // namespace
}  // namespace dorvan
