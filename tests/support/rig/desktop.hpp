#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/rig/process.hpp"

namespace dorvan::test {

// One private desktop for one test: an Xvfb display (1920x1080x24, display number chosen by the
// server), openbox managing it, a private session bus, and a temporary HOME:
//
//   <root>/home/             HOME, with Downloads/
//   <root>/home/.config      XDG_CONFIG_HOME   .local/share  XDG_DATA_HOME
//   <root>/home/.cache       XDG_CACHE_HOME    .local/state  XDG_STATE_HOME
//   <root>/home/.runtime     XDG_RUNTIME_DIR (0700), holds the bus socket
//   <root>/bin/              first on PATH; xdg-open there only records its arguments
//   <root>/dbus-services/    the bus's only activation folder (empty: nothing is auto-started)
//   <root>/scratch/          free for the test
//
// start() returns once the display accepts clients, openbox has taken the screen and the bus
// answers. Destruction stops the three servers and removes <root>. Processes from launch() belong
// to the caller and should be destroyed before the desktop. If the test process dies, the servers
// get a death signal, and the next desktop started in this temp folder removes the orphaned <root>.
class Desktop {
  public:
    // nullptr, with a message on stderr, if any part fails to come up.
    static std::unique_ptr<Desktop> start();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    std::string display() const { return display_; }  // ":N"
    std::string bus_address() const { return bus_address_; }
    std::filesystem::path root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path downloads() const { return home() / "Downloads"; }
    std::filesystem::path bin_dir() const { return root_ / "bin"; }
    std::filesystem::path scratch() const { return root_ / "scratch"; }
    std::filesystem::path dbus_service_dir() const { return root_ / "dbus-services"; }

    // The environment for a program on this desktop: this process's environment with DISPLAY,
    // DBUS_SESSION_BUS_ADDRESS, HOME and the XDG_* homes replaced, bin_dir() first on PATH,
    // WAYLAND_DISPLAY and the host session's variables removed, GDK_BACKEND=x11 and NO_AT_BRIDGE=1.
    // `extra` entries come last and win: "KEY=VALUE" sets, a bare "KEY" removes.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;

    // Starts a program on this desktop (working directory: home()).
    std::unique_ptr<Process> launch(std::vector<std::string> argv,
                                    const std::vector<std::string>& extra_env = {}) const;

    // Every recorded xdg-open call so far, oldest first, each as its argument list.
    std::vector<std::vector<std::string>> xdg_open_calls() const;

    // Runs a helper program (xdotool, xprop, dbus-send, gdbus, ...) on this desktop; its stdout if
    // it exits with status 0 before the timeout, otherwise nothing (it is killed on timeout).
    std::optional<std::string> run_tool(
        std::vector<std::string> argv,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The servers, for tests of the rig itself.
    const Process& display_server() const { return *xvfb_; }
    const Process& window_manager() const { return *wm_; }
    const Process& bus_daemon() const { return *bus_; }

  private:
    Desktop() = default;
    bool prepare_tree();
    bool start_display();
    bool start_bus();
    bool start_window_manager();

    std::filesystem::path root_;
    std::string display_;
    std::string bus_address_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> wm_;
};

}  // namespace dorvan::test
