#include "webshell/gtk/coalesced_reveals.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "webshell/gtk/desktop_services.hpp"
#include "webshell/gtk/main_thread.hpp"

namespace webshell::gtk {

void CoalescedReveals::reveal(std::string path) {
    // On the main loop, so that the batch and its timer need no lock.
    post_to_main([weak = weak_from_this(), path = std::move(path)]() mutable {
        auto self = weak.lock();
        if (!self || self->stopped_) return;
        self->apply(self->batch_.file_saved(std::move(path), RevealBatch::Clock::now()));
    });
}

void CoalescedReveals::stop() {
    stopped_ = true;
    timer_.reset();
}

void CoalescedReveals::apply(RevealBatch::Step step) {
    reveal_files(step.reveal);
    timer_.reset();
    if (!step.wake_at) return;
    // In whole milliseconds, rounded up; a timer that still fires early is only set again.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*step.wake_at - RevealBatch::Clock::now());
    timer_.reset(g_timeout_source_new(static_cast<guint>(std::max<long long>(wait.count(), 0))));
    // The source goes before this object does, so it never calls into a dead one.
    g_source_set_callback(timer_.get(), on_timer, this, nullptr);
    g_source_attach(timer_.get(), nullptr);
}

gboolean CoalescedReveals::on_timer(gpointer data) {
    auto* self = static_cast<CoalescedReveals*>(data);
    self->apply(self->batch_.timer_fired(RevealBatch::Clock::now()));
    return G_SOURCE_REMOVE;
}

}  // namespace webshell::gtk
