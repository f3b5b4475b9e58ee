#include "webshell/gtk/view/network_process_watch.hpp"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// The engine starts its network process with the first load, and a new one with the first load
// after an end; until one is there, it is looked for this often.
constexpr auto kLookInterval = std::chrono::seconds(1);

// Far longer than the engine takes to see a connection close on an idle main loop.
constexpr auto kSettle = std::chrono::milliseconds(500);

// The kernel keeps 15 characters of a command name.
constexpr const char* kNetworkProcessName = "WebKitNetworkPr";

std::optional<pid_t> parent_of(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces and parentheses.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size()) return std::nullopt;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return std::nullopt;
    if (state == 'Z') return std::nullopt;
    return static_cast<pid_t>(parent);
}

// The network process the engine started for this process, if one runs.
std::optional<pid_t> find_network_process() {
    const pid_t self = getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (parent_of(name) != self) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command == kNetworkProcessName) return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
}

}  // namespace

NetworkProcessWatch::NetworkProcessWatch(std::function<void()> lost) : lost_(std::move(lost)) {
    // The engine may have started it with the context already.
    look_.wake_at(std::chrono::steady_clock::now(), on_look, this);
}

NetworkProcessWatch::~NetworkProcessWatch() {
    stop_watching();
}

void NetworkProcessWatch::look_soon() {
    look_.wake_at(std::chrono::steady_clock::now() + kLookInterval, on_look, this);
}

void NetworkProcessWatch::stop_watching() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    if (pidfd_ >= 0) close(pidfd_);
    pidfd_ = -1;
}

gboolean NetworkProcessWatch::on_look(gpointer data) {
    auto* self = static_cast<NetworkProcessWatch*>(data);
    const auto pid = find_network_process();
    const int fd = pid ? static_cast<int>(syscall(SYS_pidfd_open, *pid, 0)) : -1;
    if (fd < 0) {
        self->look_soon();
        return G_SOURCE_REMOVE;
    }
    self->pidfd_ = fd;
    self->source_ = g_unix_fd_add(fd, G_IO_IN, on_ended, self);
    log::debug("watching the network process " + std::to_string(*pid));
    return G_SOURCE_REMOVE;
}

gboolean NetworkProcessWatch::on_ended(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<NetworkProcessWatch*>(data);
    self->source_ = 0;  // removed by returning G_SOURCE_REMOVE
    close(std::exchange(self->pidfd_, -1));
    // The engine learns of the end from its closed connection, which may come after this: a
    // page loaded before then is handed to the process that is gone and never reaches the
    // network. So the end is told a moment later, and the next process looked for after that.
    self->look_.wake_at(std::chrono::steady_clock::now() + kSettle, on_settled, self);
    return G_SOURCE_REMOVE;
}

gboolean NetworkProcessWatch::on_settled(gpointer data) {
    auto* self = static_cast<NetworkProcessWatch*>(data);
    self->look_soon();
    self->lost_();
    return G_SOURCE_REMOVE;
}

}  // namespace webshell::gtk
