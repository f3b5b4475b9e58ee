// Reveals of saved files, paced by RevealBatch: a page that saves many files at once, or a burst
// of downloads, opens one file-manager window every interval instead of one per file. The batch
// and its timer live on the main loop; files come from any thread.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

#include "webshell/common/reveal_batch.hpp"
#include "webshell/gtk/glib/main_loop_timer.hpp"

namespace webshell::gtk {

class CoalescedReveals : public std::enable_shared_from_this<CoalescedReveals> {
  public:
    explicit CoalescedReveals(RevealBatch::Clock::duration interval) : batch_(interval) {}
    CoalescedReveals(const CoalescedReveals&) = delete;
    CoalescedReveals& operator=(const CoalescedReveals&) = delete;

    // Any thread; returns at once. The file is revealed now or with the next batch.
    void reveal(std::string path);
    // Main thread, when the loop has ended: files still waiting are not revealed.
    void stop();

  private:
    void apply(RevealBatch::Step step);
    static gboolean on_timer(gpointer self);

    RevealBatch batch_;
    MainLoopTimer timer_;  // set while files wait for their batch
    bool stopped_ = false;
};

}  // namespace webshell::gtk
