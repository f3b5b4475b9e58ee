#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dorvan::test {

inline constexpr std::chrono::milliseconds kDefaultGrace{3000};

struct SpawnOptions {
    // Working directory of the child; empty keeps the caller's.
    std::string cwd;
    // Extra descriptors handed to the child: {descriptor in this process, number in the child}.
    // Child numbers must be 3 or more; every other descriptor is closed in the child.
    std::vector<std::pair<int, int>> fds;
    // Sent to the child when the thread that spawned it ends (normally: when the test process
    // dies), so a crashed test leaves no display server or bus behind.
    int death_signal = SIGKILL;
};

// A child process owned by this object: on destruction it is sent SIGTERM, then SIGKILL after a
// grace time, and reaped, unless it has already exited. Signals go only to its own pid, and never
// after it has been reaped, so a recycled pid is never hit. Its stdin is /dev/null; stdout and
// stderr go to anonymous in-memory files, readable at any time while this object lives.
//
// The child is started with fork + execve from the calling thread. Because of the death signal,
// that thread must outlive the child (in a gtest the test body's thread always does).
class Process {
  public:
    // argv[0] without a slash is looked up in the PATH of `env` (the child's full environment,
    // KEY=VALUE entries). Returns nullptr, with a message on stderr, if it cannot be started.
    static std::unique_ptr<Process> spawn(std::vector<std::string> argv,
                                          std::vector<std::string> env, std::string cwd = {});
    static std::unique_ptr<Process> spawn(std::vector<std::string> argv,
                                          std::vector<std::string> env,
                                          const SpawnOptions& options);

    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // Exit status (or 128 + signal number) once it has exited, nothing if it is still running when
    // the timeout passes. -1 if something else in this process reaped it.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // Reaps it if it has exited.
    bool running();
    // The status if it has been reaped already.
    std::optional<int> exit_status() const { return status_; }

    // Sends a signal if it has not been reaped yet. False if it had already exited.
    bool send_signal(int signal);
    // SIGTERM, SIGKILL after `grace`, reap; returns the exit status as wait_exit does.
    int terminate(std::chrono::milliseconds grace = kDefaultGrace);

    std::string stdout_text() const;
    std::string stderr_text() const;
    // The command line, for messages.
    const std::vector<std::string>& argv() const { return argv_; }

  private:
    Process(pid_t pid, int out_fd, int err_fd, std::vector<std::string> argv);
    bool reap(bool block);

    pid_t pid_;
    int out_fd_;
    int err_fd_;
    std::vector<std::string> argv_;
    std::optional<int> status_;
};

// "a b c" for messages.
std::string join_command(const std::vector<std::string>& argv);

}  // namespace dorvan::test
