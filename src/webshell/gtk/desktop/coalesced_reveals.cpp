/*
 * Moves each saved file onto the main loop, hands it to the batch there and carries out the step
 * the batch returns: reveal the files in it, then set or cancel the timer that brings the next
 * step.
 */
#include "webshell/gtk/desktop/coalesced_reveals.hpp"

#include <utility>

#include "webshell/gtk/desktop/desktop_services.hpp"
#include "webshell/gtk/glib/main_thread.hpp"

namespace webshell::gtk {

void CoalescedReveals::reveal(std::string path) {
    // On the main loop, so that the batch and its timer need no lock.
    post_to_main([weak = weak_from_this(), path = std::move(path)]() mutable {
        // A post may run after the object is gone or after stop(); either way its file is dropped.
        auto self = weak.lock();
        if (!self || self->stopped_) return;
        self->apply(self->batch_.file_saved(std::move(path), RevealBatch::Clock::now()));
    });
}

void CoalescedReveals::stop() {
    stopped_ = true;
    timer_.cancel();
}

void CoalescedReveals::apply(RevealBatch::Step step) {
    reveal_files(step.reveal);
    if (step.wake_at) {
        timer_.wake_at(*step.wake_at, on_timer, this);
    } else {
        timer_.cancel();
    }
}

gboolean CoalescedReveals::on_timer(gpointer data) {
    auto* self = static_cast<CoalescedReveals*>(data);
    self->apply(self->batch_.timer_fired(RevealBatch::Clock::now()));
    return G_SOURCE_REMOVE;
}

}  // namespace webshell::gtk
