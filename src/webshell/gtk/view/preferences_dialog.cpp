/*
 * Shows a settings window with one row for each described preference, a switch or a set of radio
 * buttons. The window is built at the first opening and only hidden afterwards; each opening reads
 * the current values into the controls before showing them. A change by the user comes in through
 * a GTK signal, is matched to its row by widget and goes to the row's callback as an integer.
 * Setting the controls from the program raises the same signals, so a flag holds those back.
 */
#include "webshell/gtk/view/preferences_dialog.hpp"

namespace webshell::gtk {
namespace {

// Room as GNOME's layout guidelines give it for a small settings window.
constexpr int kBorder = 18;
constexpr int kRowSpacing = 12;
constexpr int kColumnSpacing = 24;
constexpr int kChoiceSpacing = 12;

// The radio buttons of a choice row, in order.
std::vector<GtkToggleButton*> choice_buttons(GtkWidget* row) {
    std::vector<GtkToggleButton*> buttons;
    GList* children = gtk_container_get_children(GTK_CONTAINER(row));
    for (GList* child = children; child != nullptr; child = child->next) {
        buttons.push_back(GTK_TOGGLE_BUTTON(child->data));
    }
    // Frees only the list; the buttons still belong to the row.
    g_list_free(children);
    return buttons;
}

}  // namespace

// The description is kept as a pointer, and the rows built later point into it, so it must outlive
// the dialog. The shell is asked for at each change, not held.
PreferencesDialog::PreferencesDialog(const PreferencesWindow* described,
                                     std::function<ShellHandle()> shell)
    : described_(described), shell_(std::move(shell)) {}

PreferencesDialog::~PreferencesDialog() {
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

// May be called again while the window is open: it then refreshes the values and brings the window
// to the front.
void PreferencesDialog::present(GtkWindow* parent) {
    if (window_ == nullptr) build();
    refresh();
    // A hidden parent is treated like none: the window is centred on the screen, and the link to a
    // parent from an earlier opening is cleared by the null.
    const bool parent_shown = parent != nullptr && gtk_widget_get_visible(GTK_WIDGET(parent));
    gtk_window_set_transient_for(window_, parent_shown ? parent : nullptr);
    gtk_window_set_position(window_,
                            parent_shown ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

// Runs once, while window_ is null. The controls get no values here; that is left to refresh(),
// which needs rows_ filled.
void PreferencesDialog::build() {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, described_->title.c_str());
    gtk_window_set_role(window_, "preferences");
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(window_, FALSE);
    // Closing hides it: the next opening shows the same window with fresh values.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    g_signal_connect(window_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer) -> gboolean {
                         // FALSE lets every other key go on to the focused control.
                         if (event->keyval != GDK_KEY_Escape) return FALSE;
                         gtk_widget_hide(window);
                         return TRUE;
                     }),
                     nullptr);

    GtkWidget* grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), kBorder);
    gtk_grid_set_row_spacing(GTK_GRID(grid), kRowSpacing);
    gtk_grid_set_column_spacing(GTK_GRID(grid), kColumnSpacing);
    gtk_container_add(GTK_CONTAINER(window_), grid);

    rows_.reserve(described_->rows.size());
    int line = 0;
    for (const PreferenceRow& row : described_->rows) {
        GtkWidget* label = gtk_label_new(row.label.c_str());
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        gtk_widget_set_hexpand(label, TRUE);
        GtkWidget* control = nullptr;
        // A row without choices is a switch with the values 0 and 1; otherwise the value is the
        // index of the choice, so 2 means the third button.
        if (row.choices.empty()) {
            control = gtk_switch_new();
            g_signal_connect(control, "notify::active", G_CALLBACK(on_switch), this);
        } else {
            // All choices in sight, as radio buttons: Tab reaches the chosen one and the arrow
            // keys choose another.
            control = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kChoiceSpacing);
            // Starts at null for each row: the first button opens a new group and the later ones
            // join it. Shared between rows, one group would allow a single choice in all of them.
            GtkRadioButton* group = nullptr;
            for (const std::string& choice : row.choices) {
                GtkWidget* button =
                    gtk_radio_button_new_with_label_from_widget(group, choice.c_str());
                group = GTK_RADIO_BUTTON(button);
                g_signal_connect(button, "toggled", G_CALLBACK(on_choice), this);
                gtk_container_add(GTK_CONTAINER(control), button);
            }
        }
        gtk_widget_set_halign(control, GTK_ALIGN_END);
        gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
        // Screen readers name the switch by its label; each radio button has its own.
        if (GTK_IS_SWITCH(control)) gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
        gtk_grid_attach(GTK_GRID(grid), label, 0, line, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), control, 1, line, 1, 1);
        // Points at the element in the description, not at a copy: adding to or removing from that
        // vector after this could leave the pointer dangling.
        rows_.push_back({&row, control});
        ++line;
    }
}

void PreferencesDialog::refresh() {
    for (const Row& row : rows_) {
        // A row without a getter shows as 0: switch off, or the first choice.
        const int value = row.described->value ? row.described->value() : 0;
        // The program's own value, not a change by the user.
        refreshing_ = true;
        // The setters emit their signals before they return, so the flag has to be up around them;
        // otherwise opening the window would report changes nobody made.
        if (GTK_IS_SWITCH(row.control)) {
            gtk_switch_set_active(GTK_SWITCH(row.control), value != 0);
        } else {
            const auto buttons = choice_buttons(row.control);
            // A value outside the choices, such as 3 with three buttons or -1, leaves the
            // selection as it is.
            if (value >= 0 && static_cast<std::size_t>(value) < buttons.size()) {
                gtk_toggle_button_set_active(buttons[static_cast<std::size_t>(value)], TRUE);
            }
        }
        refreshing_ = false;
    }
}

// Both signal handlers end here. When no shell is available the change is dropped, and the control
// keeps its new position until the next refresh.
void PreferencesDialog::changed(const Row& row, int value) {
    if (refreshing_ || !row.described->changed) return;
    if (ShellHandle shell = shell_()) row.described->changed(shell, value);
}

void PreferencesDialog::on_switch(GObject* control, GParamSpec*, gpointer data) {
    auto* self = static_cast<PreferencesDialog*>(data);
    for (const Row& row : self->rows_) {
        if (G_OBJECT(row.control) != control) continue;
        self->changed(row, gtk_switch_get_active(GTK_SWITCH(control)) ? 1 : 0);
    }
}

// Going from the first choice to the third raises the signal for both buttons: the first is now
// inactive and returns at once, the third reports 2.
void PreferencesDialog::on_choice(GtkToggleButton* button, gpointer data) {
    // The button left behind toggles too; only the chosen one tells.
    if (!gtk_toggle_button_get_active(button)) return;
    auto* self = static_cast<PreferencesDialog*>(data);
    // The row is known by the box around its buttons, which is the control stored in rows_. A
    // button put into a further container would no longer be found.
    GtkWidget* row_box = gtk_widget_get_parent(GTK_WIDGET(button));
    for (const Row& row : self->rows_) {
        if (row.control != row_box) continue;
        const auto buttons = choice_buttons(row_box);
        // The buttons were added in the order of the choices, so the position in the box is the
        // value to report.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] == button) self->changed(row, static_cast<int>(i));
        }
    }
}

}  // namespace webshell::gtk
