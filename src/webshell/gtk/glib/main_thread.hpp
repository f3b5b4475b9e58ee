// Window, menu and web view operations belong to the main thread; calls from other threads are
// marshalled here, in one place. Two ways in: a call, which waits for the main thread and hands
// back what ran there, and a post, which queues the work and returns at once.
#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace webshell::gtk {

void record_main_thread();
bool on_main_thread();
// The main loop has ended: callers waiting for it are woken and told so, and later calls do
// not wait for a loop that will never run them.
void mark_main_loop_ended();

// Runs fn on the main thread (at once when called there) and returns when it has run: true, or
// false when it could not run because the main loop has ended.
bool run_on_main(const std::function<void()>& fn);

// The same, handing back what fn returned; nothing when the main loop has ended.
template <class T>
std::optional<T> call_on_main(const std::function<T()>& fn) {
    std::optional<T> result;
    if (!run_on_main([&] { result.emplace(fn()); })) return std::nullopt;
    return result;
}

// Queues fn for the main loop, also when called on the main thread, and returns at once. Work
// posted after the loop has ended is dropped.
void post_to_main(std::function<void()> fn);

}  // namespace webshell::gtk
