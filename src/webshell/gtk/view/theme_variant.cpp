#include "webshell/gtk/view/theme_variant.hpp"

#include <gtk/gtk.h>

#include <string_view>

#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
constexpr const char* kThemeName = "gtk-theme-name";

// The view before a dark page paints; the waiting page's dark background is the same.
constexpr GdkRGBA kDarkBackground{0x1E / 255.0, 0x1E / 255.0, 0x1E / 255.0, 1.0};
constexpr GdkRGBA kEngineBackground{1.0, 1.0, 1.0, 1.0};

std::string theme_name(GtkSettings* settings) {
    GCharPtr name;
    gchar* raw = nullptr;
    g_object_get(settings, kThemeName, &raw, nullptr);
    name.reset(raw);
    return name ? name.get() : "";
}

// "Adwaita-dark" is "Adwaita"'s dark form; nothing for a theme that is not dark by name.
std::optional<std::string> light_name_of(std::string_view theme) {
    for (std::string_view suffix : {"-dark", "-Dark"}) {
        if (theme.size() > suffix.size() && theme.ends_with(suffix)) {
            return std::string(theme.substr(0, theme.size() - suffix.size()));
        }
    }
    return std::nullopt;
}

void set_prefer_dark(GtkSettings* settings, bool dark) {
    gboolean now = FALSE;
    g_object_get(settings, kPreferDark, &now, nullptr);
    // Every set is a notification, and the engine restyles its pages at each.
    if (static_cast<bool>(now) != dark) g_object_set(settings, kPreferDark, dark, nullptr);
}

void on_look_changed(GObject*, GParamSpec*, gpointer view) {
    const GdkRGBA color = pages_see_dark() ? kDarkBackground : kEngineBackground;
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &color);
}

// A load that failed finishes without a document: the next one (the waiting page, the web
// view's error page) is still to paint.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer committed) {
    if (event == WEBKIT_LOAD_COMMITTED) *static_cast<bool*>(committed) = true;
    if (event != WEBKIT_LOAD_FINISHED || !*static_cast<bool*>(committed)) return;
    g_signal_handlers_disconnect_by_func(gtk_settings_get_default(),
                                         reinterpret_cast<gpointer>(on_look_changed), view);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed),
                                         committed);
    webkit_web_view_set_background_color(view, &kEngineBackground);
}

void free_flag(gpointer flag, GClosure*) {
    delete static_cast<bool*>(flag);
}

}  // namespace

void ThemeVariant::show(Variant variant) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    if (!desktop_prefers_dark_) {
        gboolean prefer = FALSE;
        g_object_get(settings, kPreferDark, &prefer, nullptr);
        desktop_prefers_dark_ = prefer;
    }
    set_prefer_dark(settings, variant == Variant::Dark ||
                                  (variant == Variant::Desktop && *desktop_prefers_dark_));
    if (replaced_theme_) {
        // Back to the desktop's theme, and to following it as GTK does where the desktop
        // announces it (XSETTINGS); where it comes from a settings file only, GTK cannot say
        // it again, and it is set back by name.
        gtk_settings_reset_property(settings, kThemeName);
        if (theme_name(settings) == replaced_theme_->second) {
            g_object_set(settings, kThemeName, replaced_theme_->first.c_str(), nullptr);
        }
        replaced_theme_.reset();
    }
    if (variant != Variant::Light) return;
    // A theme dark by name makes GTK and the engine dark whatever the variant: its light form
    // stands in while the user wants light. GTK falls back to its default theme when there is
    // no such theme.
    std::string desktop_theme = theme_name(settings);
    if (auto light = light_name_of(desktop_theme)) {
        g_object_set(settings, kThemeName, light->c_str(), nullptr);
        replaced_theme_.emplace(std::move(desktop_theme), std::move(*light));
    }
    if (const char* forced = g_getenv("GTK_THEME");
        forced != nullptr && g_str_has_suffix(forced, ":dark")) {
        log::debug("GTK_THEME asks for a dark theme: pages stay dark");
    }
}

bool pages_see_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return false;
    gboolean prefer = FALSE;
    g_object_get(settings, kPreferDark, &prefer, nullptr);
    const char* forced = g_getenv("GTK_THEME");
    return prefer || light_name_of(theme_name(settings)) ||
           (forced != nullptr && g_str_has_suffix(forced, ":dark"));
}

void paint_until_first_load(WebKitWebView* view) {
    on_look_changed(nullptr, nullptr, view);
    // Both end with the view: it owns these connections.
    for (const char* property : {kPreferDark, kThemeName}) {
        const std::string signal = std::string("notify::") + property;
        g_signal_connect_object(gtk_settings_get_default(), signal.c_str(),
                                G_CALLBACK(on_look_changed), view, G_CONNECT_DEFAULT);
    }
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new bool(false),
                          free_flag, G_CONNECT_DEFAULT);
}

}  // namespace webshell::gtk
