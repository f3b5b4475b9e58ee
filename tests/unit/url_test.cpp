/*
 * Checks how an address is split into scheme, host, port, path and fragment, which addresses are
 * refused, and that the parts can be joined again. A table drives the parsing test: each text is
 * parsed, and its parts are compared only if it was accepted. Many of the refused texts are ones
 * that two parsers could read as different hosts.
 */
#include <gtest/gtest.h>

#include "webshell/common/url.hpp"

namespace webshell {
namespace {

TEST(Url, ParsesAbsoluteAddresses) {
    const struct {
        const char* text;
        bool ok;
        // Refused addresses leave out this field and those after it, as the loop never reads them
        // for such a case.
        const char* scheme = "";
        const char* host = "";
        int port = -1;  // -1: none
        const char* path = "";
        const char* fragment = nullptr;  // nullptr: none
    } cases[] = {
        {"https://app.dorvan.com/#/home", true, "https", "app.dorvan.com", -1, "/", "/home"},
        {"HTTPS://App.Dorvan.COM:8443/a/b?x=1#f", true, "https", "app.dorvan.com", 8443, "/a/b",
         "f"},
        {"https://dorvan.localhost@evil.localhost/", true, "https", "evil.localhost", -1, "/",
         nullptr},
        {"https://[::1]:9/", true, "https", "[::1]", 9, "/", nullptr},
        {"dorvan://localhost/x", true, "dorvan", "localhost", -1, "/x", nullptr},
        {"https://host:/", true, "https", "host", -1, "/", nullptr},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"https://", false},
        {"https://a b/", false},
        {"https://host:65536/", false},
        {"https://host:-1/", false},
        {"1https://host/", false},
        {"", false},
        {" https://host/", false},
        // Where other parsers read another host: GLib decodes escapes in hosts and ends the
        // userinfo at the first '@', the web at the last.
        {"https://dorvan%2elocalhost/", false},
        {"https://x%2e.dorvan.localhost/", false},
        {"https://a@b@dorvan.localhost/", false},
        {"https://%@dorvan.localhost/", false},
        {"https://%4@dorvan.localhost/", false},
        {"https://%41b@dorvan.localhost/", true, "https", "dorvan.localhost", -1, "/", nullptr},
        {"https://[zz]/", false},
        {"https://[1::2::3]/", false},
        {"https://[::ffff:127.0.0.1]/", true, "https", "[::ffff:127.0.0.1]", -1, "/", nullptr},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.text);
        ASSERT_EQ(url.has_value(), c.ok) << c.text;
        // An expected refusal ends here, since there are no parts to compare.
        if (!url) continue;
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port ? *url->port : -1, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        // Presence is compared apart from the text, so that a missing fragment is not taken for an
        // empty one.
        EXPECT_EQ(url->fragment.has_value(), c.fragment != nullptr) << c.text;
        if (c.fragment) {
            EXPECT_EQ(*url->fragment, c.fragment) << c.text;
        }
    }
}

// The origin keeps the port and drops path, query and fragment.
TEST(Url, RoundTripsAndOrigin) {
    auto url = parse_url("https://a.b.dorvan.localhost:43121/p?q#/home");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->to_string(), "https://a.b.dorvan.localhost:43121/p?q#/home");
    EXPECT_EQ(url->origin(), "https://a.b.dorvan.localhost:43121");
}

}  // namespace
}  // namespace webshell
