// The preferences window: the program's rows as switches and radio-button choices, each applied as
// soon as the user changes it. One window, made when first opened and kept for the next time.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "webshell/preferences.hpp"
#include "webshell/shell_handle.hpp"

namespace webshell::gtk {

class PreferencesDialog {
  public:
    // `described` outlives the dialog; `shell` hands the changes their handle.
    PreferencesDialog(const PreferencesWindow* described, std::function<ShellHandle()> shell);
    ~PreferencesDialog();
    PreferencesDialog(const PreferencesDialog&) = delete;
    PreferencesDialog& operator=(const PreferencesDialog&) = delete;

    // Main thread. Shows the window with the rows' current values, above `parent` when that is
    // shown, and brings it forward.
    void present(GtkWindow* parent);

  private:
    struct Row {
        const PreferenceRow* described;
        GtkWidget* control;  // a GtkSwitch, or a box of radio buttons; owned by the window
    };
    void build();
    void refresh();
    void changed(const Row& row, int value);
    static void on_switch(GObject* control, GParamSpec*, gpointer data);
    static void on_choice(GtkToggleButton* button, gpointer data);

    const PreferencesWindow* described_;
    std::function<ShellHandle()> shell_;
    GtkWindow* window_ = nullptr;  // a toplevel: GTK holds it until it is destroyed
    std::vector<Row> rows_;
    bool refreshing_ = false;  // the rows take the program's values, which are no change
};

}  // namespace webshell::gtk
