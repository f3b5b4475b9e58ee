// The fixed configuration, the access rules, the waiting page and their parsing failures.
#include <gtest/gtest.h>

#include "config/access_rules.hpp"
#include "config/context_builder.hpp"
#include "config/local_page.hpp"
#include "config/shell_config.hpp"

namespace dorvan {
namespace {

TEST(ShellConfig, BuiltInValues) {
    auto config = build_shell_config(built_in_service_origin());
    // Everything below reads the value, so a failed build has to stop the test here and show its
    // error.
    ASSERT_TRUE(config) << config.error();
    // A reference into config, which therefore has to outlive c and w.
    const auto& c = config.value();
    EXPECT_EQ(c.identity.product_name, "Dorvan Desktop");
    EXPECT_EQ(c.identity.version_text, "1.1.0");
    EXPECT_EQ(c.identity.version.major, 1u);
    EXPECT_EQ(c.identity.version.minor, 1u);
    EXPECT_EQ(c.identity.version.patch, 0u);
    EXPECT_EQ(c.identity.bundle_identifier, "com.dorvan.desktop");
    const auto& w = c.window;
    EXPECT_EQ(w.label, "main");
    // The macro has to expand to a string literal, because the compiler joins it with the literals
    // on either side.
    EXPECT_EQ(w.url.to_string(), "https://" DORVAN_SERVICE_HOST_FOR_TESTS "/#/home");
    EXPECT_EQ(w.title, "Dorvan");
    EXPECT_EQ(w.width, 1440);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.min_width, 900);
    EXPECT_EQ(w.min_height, 600);
    // No upper limit is set in either direction, while the minimum size above is always given.
    EXPECT_FALSE(w.max_width || w.max_height);
    EXPECT_FALSE(w.centered);
    EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focused && w.closable);
    EXPECT_FALSE(w.private_browsing);
    EXPECT_TRUE(w.zoom_hotkeys);
    EXPECT_TRUE(c.page.offer_page_interface);
    EXPECT_EQ(c.names.own_scheme, "dorvan");
    EXPECT_EQ(c.names.page_global, "__DORVAN_SHELL__");
    EXPECT_EQ(c.names.log_domain, "dorvan");
}

TEST(ShellConfig, ParsingFailuresFailTheBuild) {
    // Each row pairs one bad part with one good part, so a failure can come only from the part
    // meant. The versions have two numbers, a suffix, a leading zero or a "v" in front. The
    // addresses lack a scheme or a host, carry a port above 65535, or have a space in the host.
    const struct {
        const char* version;
        const char* start;
    } bad[] = {
        {"1.1", "https://app.dorvan.com/#/home"},   {"1.1.0-beta", "https://app.dorvan.com/"},
        {"01.1.0", "https://app.dorvan.com/"},      {"v1.1.0", "https://app.dorvan.com/"},
        {"1.1.0", "app.dorvan.com/#/home"},         {"1.1.0", "https://"},
        {"1.1.0", "https://app.dorvan.com:99999/"}, {"1.1.0", "https://app dorvan.com/"},
    };
    for (const auto& c : bad) {
        auto config = build_shell_config(c.version, c.start);
        EXPECT_FALSE(config) << c.version << " " << c.start;
        // The expectation above does not end the test, so the error is read only if there is one.
        if (!config) {
            EXPECT_FALSE(config.error().empty());
        }
    }
}

TEST(ServiceOrigin, ParsesOnlyBareHttpsOrigins) {
    // An origin is a scheme, a host and at most a port; start_address() then adds "/#/home". One
    // trailing slash is tolerated and the host is lowered to small letters. A path, a query, a
    // user name, a dot at the end of the host, a missing host or any scheme but https makes the
    // result empty.
    const struct {
        const char* text;
        std::optional<std::string> start;
    } cases[] = {
        {"https://dorvan.localhost:43121", "https://dorvan.localhost:43121/#/home"},
        {"https://dorvan.localhost/", "https://dorvan.localhost/#/home"},
        {"https://Dorvan.Localhost", "https://dorvan.localhost/#/home"},
        {"http://dorvan.localhost", std::nullopt},
        {"https://dorvan.localhost/app", std::nullopt},
        {"https://dorvan.localhost/?x", std::nullopt},
        {"https://user@dorvan.localhost", std::nullopt},
        {"https://dorvan.localhost.", std::nullopt},
        {"https://", std::nullopt},
        {"dorvan.localhost", std::nullopt},
    };
    for (const auto& c : cases) {
        auto origin = parse_service_origin(c.text);
        // Stops at a mismatch, so that below, whenever origin is set, c.start is known to be set
        // too and may be dereferenced.
        ASSERT_EQ(origin.has_value(), c.start.has_value()) << c.text;
        if (origin) {
            EXPECT_EQ(origin->start_address(), *c.start) << c.text;
        }
    }
}

TEST(AccessRules, TwelveRulesForTheMainWindow) {
    // The second member is the port, and it is optional. The hosts checked below are bare names,
    // without a port in them.
    auto rules = build_access_rules(ServiceOrigin{"dorvan.localhost", std::nullopt});
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules.value().size(), 12u);
    int local = 0, exact = 0, subdomains = 0;
    for (const auto& rule : rules.value()) {
        EXPECT_EQ(rule.window_label, "main");
        // A rule without a remote part applies to the program's own pages, so there is no scheme
        // or host to check.
        if (!rule.remote) {
            ++local;
            continue;
        }
        EXPECT_EQ(rule.remote->scheme, "https");
        EXPECT_EQ(rule.remote->host, "dorvan.localhost");
        // The conditional picks one of the two variables itself, not a copy of its value, so the
        // increment counts in the right one.
        ++(rule.remote->subdomains_only ? subdomains : exact);
    }
    // The twelve rules fall into three equal groups: the same four for local pages, for the exact
    // host and for its subdomains.
    EXPECT_EQ(local, 4);
    EXPECT_EQ(exact, 4);
    EXPECT_EQ(subdomains, 4);
}

TEST(LocalPage, WaitingPageTextsAndProbe) {
    // The port is given here so that the checks can see it arrive both in the probed address and
    // in the address the page moves to.
    const std::string page = local_page_html(ServiceOrigin{"dorvan.localhost", 8443});
    // Each text is looked for by itself, so their order in the page is not checked. The spelling
    // has to match byte for byte, including spaces and quotes.
    for (const char* needle :
         {"<!doctype html>", "<html lang=\"tr\">", "<meta charset=\"utf-8\">",
          "<title>Dorvan</title>",
          "style=\"font-family:-apple-system;display:flex;align-items:center;justify-content:"
          "center;height:100vh;margin:0\"",
          "body{background:#FFFFFF;color:#514F4D}"
          "@media (prefers-color-scheme: dark){body{background:#1E1E1E;color:#E3E1DE}}",
          "<div style=\"text-align:center\"><h2>Dorvan</h2>",
          "<p>Bağlantı bekleniyor... İnternet gelince uygulama kendini yükler.</p>",
          "fetch(\"https://dorvan.localhost:8443/api/health\",{mode:'no-cors'})",
          "location.href=\"https://dorvan.localhost:8443/#/home\"", "},3000)"}) {
        EXPECT_NE(page.find(needle), std::string::npos) << needle;
    }
    // The page's script and inline styles stand in the page itself, and the HTML is expected to
    // carry no policy text of its own.
    EXPECT_EQ(page.find("Content-Security-Policy"), std::string::npos);
    auto assets = embedded_assets(ServiceOrigin{"dorvan.localhost", std::nullopt});
    // The lines below dereference begin(), which is valid only if the map is not empty.
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets.begin()->first, "/index.html");
    EXPECT_EQ(assets.begin()->second.mime_type, "text/html; charset=utf-8");
}

TEST(AppContext, HoldsEverything) {
    auto context = build_app_context(ServiceOrigin{"dorvan.localhost", 1234});
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context.value().config.window.label, "main");
    EXPECT_EQ(context.value().access_rules.size(), 12u);
    EXPECT_EQ(context.value().assets.count("/index.html"), 1u);
    // Four bytes for each pixel of a 512 x 512 icon, 1,048,576 in all. An icon of another size, or
    // one left undecoded, would fail here.
    EXPECT_EQ(context.value().default_window_icon.rgba.size(), 512u * 512u * 4u);
}

}  // namespace
}  // namespace dorvan
