/*
 * Sends each message to the installed sink, or without one writes warnings to standard error and
 * drops debug messages; a mutex guards the shared sink pointer, so threads can log while set_sink
 * swaps it.
 */
#include "webshell/log.hpp"

#include <cstdio>
#include <memory>
#include <mutex>

#include "webshell/common/url.hpp"

namespace webshell::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;

void write(Level level, std::string_view message) {
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(sink_mutex);
        // The copy keeps this sink alive if set_sink replaces it meanwhile, and calling it after
        // the lock is released lets a sink log or call set_sink itself without deadlock.
        sink = current_sink;
    }
    // Both tests are needed: set_sink({}) leaves a non-null pointer to an empty function, and
    // calling that would throw.
    if (sink && *sink) {
        (*sink)(level, message);
    } else if (level == Level::Warning) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    }
}

}  // namespace

void set_sink(Sink sink) {
    auto shared = std::make_shared<const Sink>(std::move(sink));
    std::lock_guard lock(sink_mutex);
    current_sink = std::move(shared);
}

void warning(std::string_view message) {
    write(Level::Warning, message);
}

void debug(std::string_view message) {
    write(Level::Debug, message);
}

void warn_if_failed(std::string_view what, const MaybeError& error) {
    if (!error) return;
    std::string message(what);
    warning(message.append(": ").append(*error));
}

std::string loggable_address(std::string_view address) {
    if (auto url = parse_url(address)) {
        std::string out = url->origin();
        return out.append(url->path);
    }
    if (auto scheme = url_scheme(address)) return scheme->append(":");
    return "an unreadable address";
}

}  // namespace webshell::log
