// The desktop's colour scheme as the desktop portal gives it (org.freedesktop.portal.Settings on
// org.freedesktop.portal.Desktop, /org/freedesktop/portal/desktop): read with ReadOne, or with
// Read where the portal predates ReadOne, and followed through SettingChanged. GTK 3 reads none
// of it itself. Main thread.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <optional>

#include "webshell/gtk/desktop/color_scheme_values.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

class ColorSchemePortal {
  public:
    // Hears every value understood that comes later: a change, or the answer of a read that did
    // not wait.
    using Heard = std::function<void(DesktopScheme)>;

    ColorSchemePortal() = default;
    ~ColorSchemePortal();
    ColorSchemePortal(const ColorSchemePortal&) = delete;
    ColorSchemePortal& operator=(const ColorSchemePortal&) = delete;

    // Follows the portal's SettingChanged on this connection (none: there is no portal), and
    // reads the value again whenever a portal comes onto the bus (one started after the
    // program, at login, or started again).
    void attach(GDBusConnection* bus, Heard heard);

    // Asks now and waits at most `timeout`. Nothing when no portal answers with a value
    // understood; when the time runs out, the question is asked again without waiting, and a
    // later answer goes to `heard`.
    std::optional<DesktopScheme> read_now(std::chrono::milliseconds timeout);
    // Asks without waiting; an answer understood goes to `heard`.
    void read_later();

  private:
    static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self);
    static void on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_read_one_done(GObject* source, GAsyncResult* result, gpointer self);
    static void on_read_done(GObject* source, GAsyncResult* result, gpointer self);
    void call_async(const char* method, GAsyncReadyCallback done);
    void answered(std::optional<DesktopScheme> scheme, const char* method, const GErrorPtr& error);

    GObjectPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    guint name_watch_ = 0;
    // Cancelled when this goes, so that no answer reaches it afterwards.
    GObjectPtr<GCancellable> pending_{g_cancellable_new()};
    Heard heard_;
};

}  // namespace webshell::gtk
