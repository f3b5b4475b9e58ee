// The application's entry in the desktop's launcher, as docks and task managers read it (the
// com.canonical.Unity.LauncherEntry interface: KDE Plasma's task manager, Dash to Dock and the
// Ubuntu dock, Plank, Latte): a count on the icon and a progress bar. Each change is announced
// with the Update signal for application://<application id>.desktop, and a launcher that comes
// later asks with Query. Main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

class LauncherEntry {
  public:
    explicit LauncherEntry(const std::string& application_id);
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // Exports the entry on the application's bus connection; until then changes are only kept.
    void attach(GDBusConnection* bus);
    // Clears what the launcher shows, for the end of the run, and leaves the bus.
    void detach();

    // 0 or less shows no count.
    void set_count(std::int64_t count);
    // A fraction from 0 to 1, shown to the whole percent; nothing hides the bar.
    void set_progress(std::optional<double> fraction);

  private:
    GVariant* properties() const;  // floating
    void announce();
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                          gpointer self);

    std::string app_uri_;
    std::string path_;
    GObjectPtr<GDBusConnection> bus_;
    guint registration_ = 0;
    std::int64_t count_ = 0;
    std::optional<int> percent_;
};

}  // namespace webshell::gtk
