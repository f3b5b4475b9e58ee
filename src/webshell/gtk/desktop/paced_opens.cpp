#include "webshell/gtk/desktop/paced_opens.hpp"

#include "webshell/gtk/desktop/desktop_services.hpp"
#include "webshell/gtk/glib/main_thread.hpp"
#include "webshell/log.hpp"
#include "webshell/shell.hpp"

namespace webshell::gtk {
namespace {

std::string first_drop_message(OpenVerdict verdict, const std::string& address) {
    const std::string shown = log::loggable_address(address);
    if (verdict == OpenVerdict::Repeated) {
        return "not opening " + shown + " again: it was opened less than a second ago";
    }
    return "not opening " + shown +
           ": too many addresses to open at once; more are dropped until they slow down";
}

}  // namespace

MaybeError PacedOpens::open(const std::string& address) {
    OpenLimit::Decision decision;
    {
        std::lock_guard lock(mutex_);
        decision = limit_.decide(address, OpenLimit::Clock::now());
    }
    tell(decision.run);
    if (decision.verdict == OpenVerdict::Open) return open_with_default_handler(address);
    if (decision.first_drop) {
        log::warning(first_drop_message(decision.verdict, address));
        // The rest of the run is counted, not told; the timer tells the count when it is over.
        if (decision.run.settle_at) {
            post_to_main([weak = weak_from_this(), when = *decision.run.settle_at] {
                if (auto self = weak.lock()) self->wake_at(when);
            });
        }
    }
    return std::string(kOpenDropped);
}

void PacedOpens::stop() {
    stopped_ = true;
    timer_.cancel();
}

void PacedOpens::tell(const OpenLimit::DropRun& run) {
    // A run of one was told in full by its first warning.
    if (run.ended && *run.ended > 1) {
        log::warning("stopped dropping addresses to open: " + std::to_string(*run.ended) +
                     " were dropped in all");
    }
}

void PacedOpens::wake_at(OpenLimit::Clock::time_point when) {
    if (!stopped_) timer_.wake_at(when, on_timer, this);
}

gboolean PacedOpens::on_timer(gpointer data) {
    auto* self = static_cast<PacedOpens*>(data);
    OpenLimit::DropRun run;
    {
        std::lock_guard lock(self->mutex_);
        run = self->limit_.settle(OpenLimit::Clock::now());
    }
    self->tell(run);
    // Either way this source goes: replaced by the next one, or done with.
    if (run.settle_at) {
        self->wake_at(*run.settle_at);
    } else {
        self->timer_.cancel();
    }
    return G_SOURCE_REMOVE;
}

}  // namespace webshell::gtk
