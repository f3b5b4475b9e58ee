// Which pages hear of an image pasted from the clipboard.
#include "main_window/pasted_images.hpp"

#include <gtest/gtest.h>

#include "config/access_rules.hpp"

namespace dorvan {
namespace {

// Admission by the access rules is not enough to receive an image. The page must also have an
// https address on the service's host or a subdomain of it, and be in the window the rules name.
TEST(PastedImages, OnlyTheServicesPagesOverHttpsInTheirWindow) {
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules) << rules.error();
    // CallerOrigin holds either an address string or a LocalOrigin, and this is the second kind.
    const webshell::CallerOrigin own_page = webshell::LocalOrigin{};
    const struct {
        const char* window;
        webshell::CallerOrigin page;
        bool pasted;
    } cases[] = {
        {"main", "https://dorvan.localhost/#/chat", true},
        {"main", "https://dorvan.localhost:43121/", true},
        {"main", "https://a.b.dorvan.localhost/x", true},
        {"main", "http://dorvan.localhost/", false},
        {"main", "https://evil.localhost/", false},
        {"main", "https://xdorvan.localhost/", false},
        {"main", "https://dorvan.localhost.evil.localhost/", false},
        {"main", "about:blank", false},
        {"main", "", false},
        // The waiting page, which the rules admit as the shell's own.
        {"main", own_page, false},
        {"other", "https://dorvan.localhost/", false},
    };
    // The policy object and the plain function are both asked about each page, so the two cannot
    // drift apart unnoticed.
    const auto policy = image_paste_policy(rules.value());
    for (const auto& c : cases) {
        const webshell::PastingPage page{c.window, c.page};
        // std::get would throw for a LocalOrigin, so that page is named "own" in failure messages.
        const std::string name =
            std::string(c.window) + " " +
            (std::holds_alternative<std::string>(c.page) ? std::get<std::string>(c.page) : "own");
        EXPECT_EQ(images_paste_into(rules.value(), page), c.pasted) << name;
        EXPECT_EQ(policy(page), c.pasted) << name;
    }
}

}  // namespace
}  // namespace dorvan
