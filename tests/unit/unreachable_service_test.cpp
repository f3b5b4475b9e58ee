// Which failed loads give way to the waiting page.
#include <gtest/gtest.h>

#include "main_window/unreachable_service.hpp"
#include "webshell/common/access_check.hpp"

namespace dorvan {
namespace {

TEST(UnreachableService, OnlyTheProgramsOrUsersLoadsOfTheServicesOwnOriginOnANetworkFailure) {
    const struct {
        const char* start;
        const char* address;
        bool network;
        bool started_here;
        bool waiting_page;
    } cases[] = {
        {"https://dorvan.localhost/#/home", "https://dorvan.localhost/#/home", true, true, true},
        {"https://dorvan.localhost/#/home", "https://dorvan.localhost:443/pano", true, true, true},
        {"https://dorvan.localhost:8443/", "https://dorvan.localhost:8443/x", true, true, true},
        // A load a page or its frame started, however much the service's.
        {"https://dorvan.localhost/#/home", "https://dorvan.localhost/#/home", true, false, false},
        // Another port of the service's host, or a subdomain, is not the service.
        {"https://dorvan.localhost:8443/", "https://dorvan.localhost:9/", true, true, false},
        {"https://dorvan.localhost:8443/", "https://dorvan.localhost/", true, true, false},
        {"https://dorvan.localhost/", "https://ekip.dorvan.localhost/pano", true, true, false},
        // A certificate error, a cancelled load and the like keep the web view's answer.
        {"https://dorvan.localhost/#/home", "https://dorvan.localhost/#/home", false, true, false},
        // A sign-in provider or any other site the window was led to: not the service's outage.
        {"https://dorvan.localhost/", "https://giris.localhost/oturum", true, true, false},
        {"https://dorvan.localhost/", "http://dorvan.localhost/", true, true, false},
        {"https://dorvan.localhost/", "https://dorvan.localhost.evil.localhost/", true, true,
         false},
        // The waiting page itself needs no connection.
        {"https://dorvan.localhost/", "dorvan://localhost/", true, true, false},
        {"https://dorvan.localhost/", "data:text/html,x", true, true, false},
    };
    for (const auto& c : cases) {
        webshell::FailedLoad failed;
        failed.window_label = "main";
        failed.address = c.address;
        failed.target = webshell::content_origin(c.address, "dorvan", "localhost");
        failed.network = c.network;
        failed.started_here = c.started_here;
        failed.start_address = c.start;
        EXPECT_EQ(shows_waiting_page(failed), c.waiting_page)
            << c.start << " -> " << c.address << " network=" << c.network
            << " started_here=" << c.started_here;
    }
}

}  // namespace
}  // namespace dorvan
