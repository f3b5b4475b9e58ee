// The look chosen at run time (Shell::set_color_scheme, through ColorSchemeFollower) on a real web
// view of this process, with a stand-in desktop portal on the binary's private bus; and the view's
// background before its first page paints.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "display_environment.hpp"
#include "support/rig/settings_portal.hpp"
#include "support/rig/unused_port.hpp"
#include "web_view_test.hpp"
#include "webshell/gtk/view/color_scheme_follower.hpp"
#include "webshell/gtk/view/theme_variant.hpp"

namespace dorvan::test {
namespace {

using webshell::ColorScheme;
using webshell::gtk::ColorSchemeFollower;
using webshell::gtk::GErrorPtr;
using webshell::gtk::GObjectPtr;

constexpr const char* kPage =
    "<!doctype html><html><head><style>html{background:#808080}</style></head>"
    "<body>look</body></html>";

class RunTimeLook : public WebViewTest {
  protected:
    void TearDown() override {
        follower_.reset();
        // GtkSettings is the process's: the next case starts from GTK's own look.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE,
                     nullptr);
    }

    // Whether the page comes to see this look in time.
    bool page_sees(bool dark) {
        const std::string wanted = dark ? "true" : "false";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (run_javascript_and_wait(
                    "return matchMedia('(prefers-color-scheme: dark)').matches") == wanted) {
                return true;
            }
            run_for(50ms);
        }
        return false;
    }

    std::string background() const {
        GdkRGBA color{};
        webkit_web_view_get_background_color(view(), &color);
        char text[16];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<int>(color.red * 255 + 0.5),
                      static_cast<int>(color.green * 255 + 0.5),
                      static_cast<int>(color.blue * 255 + 0.5));
        return text;
    }

    std::unique_ptr<ColorSchemeFollower> follower_ = std::make_unique<ColorSchemeFollower>();
};

TEST_F(RunTimeLook, ChoicesTakeEffectAtOnceAndSystemTakesThePortalsValue) {
    SettingsPortalOptions options;
    options.value = "uint32 1";
    auto portal = SettingsPortal::start(backend_desktop(), options);
    ASSERT_TRUE(portal);
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, webshell::gtk::into(error)));
    ASSERT_TRUE(bus) << webshell::gtk::message_of(error);

    follower_->start(bus.get(), ColorScheme::Light);
    load_html(kPage, "https://look.localhost/");
    ASSERT_TRUE(wait_until_load_finished());
    EXPECT_TRUE(page_sees(false));

    follower_->choose(ColorScheme::System);
    EXPECT_TRUE(page_sees(true));
    follower_->choose(ColorScheme::Light);
    EXPECT_TRUE(page_sees(false));
    follower_->choose(ColorScheme::Dark);
    EXPECT_TRUE(page_sees(true));

    // The desktop turns light while the user's choice is dark: the page stays dark until the
    // user goes back to the desktop's look.
    ASSERT_TRUE(portal->set("uint32 0"));
    EXPECT_TRUE(
        wait_until([&] { return logged("the desktop portal announces no preference"); }, 20s))
        << log_text();
    EXPECT_TRUE(page_sees(true));
    follower_->choose(ColorScheme::System);
    EXPECT_TRUE(page_sees(false));
}

TEST_F(RunTimeLook, TheViewIsPaintedInTheLookUntilItsFirstPageHasLoaded) {
    follower_->start(nullptr, ColorScheme::Dark);
    webshell::gtk::paint_until_first_load(view());
    EXPECT_EQ(background(), "#1E1E1E");
    follower_->choose(ColorScheme::Light);
    EXPECT_EQ(background(), "#FFFFFF");
    follower_->choose(ColorScheme::Dark);
    EXPECT_EQ(background(), "#1E1E1E");

    // A load that fails leaves no document; the page that stands in for it is still to paint.
    webshell::gtk::SignalConnections signals;
    signals.connect(
        view(), "load-failed",
        +[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) -> gboolean {
            return TRUE;
        },
        nullptr);
    const int port = unused_port();
    ASSERT_NE(port, 0);
    load_uri("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(wait_until_load_finished());
    EXPECT_EQ(background(), "#1E1E1E");
    signals.disconnect_all();

    load_html(kPage, "https://look.localhost/");
    ASSERT_TRUE(wait_until_load_finished());
    // A page without a background of its own is drawn on white, as it expects.
    EXPECT_EQ(background(), "#FFFFFF");
    follower_->choose(ColorScheme::Light);
    follower_->choose(ColorScheme::Dark);
    EXPECT_EQ(background(), "#FFFFFF");
}

}  // namespace
}  // namespace dorvan::test
