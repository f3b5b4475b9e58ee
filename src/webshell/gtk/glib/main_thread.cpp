#include "webshell/gtk/glib/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace webshell::gtk {
namespace {

std::thread::id main_thread_id;
std::atomic<bool> loop_ended{false};

// One lock and one wake-up for every waiting caller: calls are few, and the end of the loop
// must reach all of them.
std::mutex calls_mutex;
std::condition_variable calls_changed;

struct Call {
    std::function<void()> fn;
    bool done = false;       // guarded by calls_mutex
    bool abandoned = false;  // the caller stopped waiting; fn may refer to its frame
};

gboolean run_call(gpointer data) {
    auto& call = *static_cast<std::shared_ptr<Call>*>(data);
    {
        std::lock_guard lock(calls_mutex);
        if (call->abandoned) return G_SOURCE_REMOVE;
    }
    call->fn();
    {
        std::lock_guard lock(calls_mutex);
        call->done = true;
    }
    calls_changed.notify_all();
    return G_SOURCE_REMOVE;
}

void release_call(gpointer data) {
    delete static_cast<std::shared_ptr<Call>*>(data);
}

// An idle source at default priority, ahead of redraws; not g_main_context_invoke, which would
// run the work on the calling thread whenever the context happens to be free.
void attach_idle(GSourceFunc run, gpointer data, GDestroyNotify release) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run, data, release);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace

void record_main_thread() {
    main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

void mark_main_loop_ended() {
    {
        std::lock_guard lock(calls_mutex);
        loop_ended = true;
    }
    calls_changed.notify_all();
}

bool run_on_main(const std::function<void()>& fn) {
    if (on_main_thread()) {
        fn();
        return true;
    }
    if (loop_ended) return false;
    // Shared with the queued source, which may outlive this wait if the loop ends first.
    auto call = std::make_shared<Call>();
    call->fn = fn;
    attach_idle(run_call, new std::shared_ptr<Call>(call), release_call);
    std::unique_lock lock(calls_mutex);
    calls_changed.wait(lock, [&] { return call->done || loop_ended; });
    if (call->done) return true;
    call->abandoned = true;
    return false;
}

void post_to_main(std::function<void()> fn) {
    if (loop_ended) return;
    using Work = std::function<void()>;
    attach_idle(
        [](gpointer data) {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(fn)), [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace webshell::gtk
