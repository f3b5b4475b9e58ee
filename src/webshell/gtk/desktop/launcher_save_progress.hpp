// Downloads into the download folder shown as progress on the launcher entry, as SaveProgress
// decides: a save that runs longer than a second shows the bar until the last running save ends.
// Main thread; the downloads and the one timer are on the main loop.
#pragma once

#include <glib.h>

#include <cstdint>

#include "webshell/common/save_progress.hpp"
#include "webshell/gtk/desktop/launcher_entry.hpp"
#include "webshell/gtk/glib/main_loop_timer.hpp"

namespace webshell::gtk {

class LauncherSaveProgress {
  public:
    // The entry must outlive this.
    explicit LauncherSaveProgress(LauncherEntry& entry) : entry_(entry) {}
    LauncherSaveProgress(const LauncherSaveProgress&) = delete;
    LauncherSaveProgress& operator=(const LauncherSaveProgress&) = delete;

    SaveProgress::SaveId started();
    // `expected` 0: the size is not known.
    void advanced(SaveProgress::SaveId id, std::uint64_t written, std::uint64_t expected);
    void ended(SaveProgress::SaveId id);

  private:
    void show();
    static gboolean on_timer(gpointer self);

    LauncherEntry& entry_;
    SaveProgress saves_;
    SaveProgress::SaveId next_id_ = 1;
    MainLoopTimer timer_;  // set while a running save is still within its delay
};

}  // namespace webshell::gtk
