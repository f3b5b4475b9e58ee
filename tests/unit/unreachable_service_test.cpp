// Which failed loads give way to the waiting page.
#include <gtest/gtest.h>

#include "config/access_rules.hpp"
#include "shell/unreachable_service.hpp"
#include "webshell/access_check.hpp"

namespace dorvan {
namespace {

TEST(UnreachableService, OnlyTheServicesOwnPagesOnANetworkFailure) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    const struct {
        const char* address;
        bool network;
        bool waiting_page;
    } cases[] = {
        {"https://dorvan.localhost/#/home", true, true},
        {"https://ekip.dorvan.localhost/pano", true, true},
        // A certificate error, a cancelled load and the like keep the web view's answer.
        {"https://dorvan.localhost/#/home", false, false},
        // A sign-in provider or any other site the window was led to: not the service's outage.
        {"https://giris.localhost/oturum", true, false},
        {"http://dorvan.localhost/", true, false},
        {"https://dorvan.localhost.evil.localhost/", true, false},
        // The waiting page itself needs no connection.
        {"dorvan://localhost/", true, false},
        {"data:text/html,x", true, false},
    };
    for (const auto& c : cases) {
        webshell::FailedLoad failed;
        failed.window_label = "main";
        failed.address = c.address;
        failed.target = webshell::content_origin(c.address, "dorvan", "localhost");
        failed.network = c.network;
        EXPECT_EQ(shows_waiting_page(rules.value(), failed), c.waiting_page)
            << c.address << " network=" << c.network;
    }
}

}  // namespace
}  // namespace dorvan
