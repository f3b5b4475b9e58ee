#include "webshell/gtk/main_thread.hpp"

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

struct Call {
    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
};

gboolean run_call(gpointer data) {
    auto& call = *static_cast<std::shared_ptr<Call>*>(data);
    call->fn();
    std::lock_guard lock(call->mutex);
    call->done = true;
    call->done_signal.notify_one();
    return G_SOURCE_REMOVE;
}

void release_call(gpointer data) {
    delete static_cast<std::shared_ptr<Call>*>(data);
}

}  // namespace

void record_main_thread() {
    main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

void mark_main_loop_ended() {
    loop_ended = true;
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
    // An idle source, not g_main_context_invoke, which would run fn right here on this thread
    // whenever the context happens to be free.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_call, new std::shared_ptr<Call>(call), release_call);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    std::unique_lock lock(call->mutex);
    while (!call->done_signal.wait_for(lock, std::chrono::milliseconds(200),
                                       [&] { return call->done; })) {
        if (loop_ended) return false;
    }
    return true;
}

}  // namespace webshell::gtk
