/*
 * Passes each save event to the shared tally and then redraws the launcher bar through show(),
 * which also re-arms or cancels the one timer; the timer runs show() again, so the bar can change
 * without another download event.
 */
#include "webshell/gtk/desktop/launcher_save_progress.hpp"

namespace webshell::gtk {

SaveProgress::SaveId LauncherSaveProgress::started() {
    const SaveProgress::SaveId id = next_id_++;
    saves_.started(id, SaveProgress::Clock::now());
    show();
    return id;
}

void LauncherSaveProgress::advanced(SaveProgress::SaveId id, std::uint64_t written,
                                    std::uint64_t expected) {
    saves_.advanced(id, written, expected);
    show();
}

void LauncherSaveProgress::ended(SaveProgress::SaveId id) {
    saves_.ended(id);
    show();
}

void LauncherSaveProgress::show() {
    const auto now = SaveProgress::Clock::now();
    entry_.set_progress(saves_.shown(now));
    if (auto due = saves_.due(now)) {
        timer_.wake_at(*due, on_timer, this);
    } else {
        timer_.cancel();
    }
}

gboolean LauncherSaveProgress::on_timer(gpointer data) {
    static_cast<LauncherSaveProgress*>(data)->show();
    // Either branch of show() has already destroyed this source, by replacing or cancelling it.
    return G_SOURCE_REMOVE;
}

}  // namespace webshell::gtk
