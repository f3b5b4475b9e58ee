/*
 * Starts a program with its output captured in memory files, then polls, signals and reaps it.
 * spawn does the work that may allocate before it forks, which leaves exec_child with system
 * calls, and a pipe tells the parent whether execve succeeded. The resulting Process owns the
 * child and the two capture files. Its methods learn of the child's end through reap, which stores
 * the exit status once; after that no signal goes to the pid, which the system may have given to
 * another process.
 */
#include "support/rig/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/wait/wait.hpp"

#ifndef CLOSE_RANGE_CLOEXEC
// The kernel's value, for headers that lack the name. If the running kernel does not know the
// flag, close_range fails and exec_child marks the descriptors one by one.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace dorvan::test {
namespace {

// What the child reports through the exec-error pipe when it gives up before execve succeeds.
struct ChildFailure {
    int stage;  // 0: setup, 1: chdir, 2: execve
    int error;
};

// Owns one descriptor and closes it; -1 means none. It can be moved but not copied, so two objects
// never close the same number.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// The first matching entry wins, and a missing key gives the same empty string as an empty value.
std::string env_value(const std::vector<std::string>& env, const std::string& key) {
    const std::string prefix = key + "=";
    for (const auto& entry : env) {
        if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    }
    return {};
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    // Directories can pass the X_OK check too, hence the test for a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Resolved in the parent so the child only has to call execve.
std::optional<std::string> resolve_program(const std::string& name,
                                           const std::vector<std::string>& env) {
    // A name with a slash is not checked here. If it is relative, execve resolves it after the
    // child has changed to its cwd.
    if (name.find('/') != std::string::npos) return name;
    std::string path = env_value(env, "PATH");
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry count: "/a::/b" tries /a, . and /b, and "/a:" tries /a and
    // then . as well.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::string read_all(int fd) {
    std::string text;
    if (fd < 0) return text;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // The child's stdout and stderr share their file offset with this descriptor. pread leaves
        // that offset alone, so reading while the child runs does not move the place where it
        // writes next, and each call returns the text from the start.
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return text;
}

// Follows the shell's convention: exit(3) gives 3, and death by SIGTERM (15) gives 143.
int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Moves a descriptor above every number the child will use, so that the child's dup2 calls can
// never overwrite a source that is still needed.
Fd move_high(int fd, int floor) {
    return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, floor));
}

void write_failure(int fd, int stage) {
    // errno is saved before write can change it.
    ChildFailure failure{stage, errno};
    ssize_t ignored = ::write(fd, &failure, sizeof failure);
    (void)ignored;
}

// Runs in the forked child: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* path, char* const* argv, char* const* envp,
                             const char* cwd, const std::vector<std::pair<int, int>>& moves,
                             int error_fd, pid_t parent, int death_signal, int fd_limit) {
    // A blocked signal mask and ignored signals survive execve, so without this reset the program
    // could start out deaf to SIGTERM. SIGKILL and SIGSTOP cannot be changed.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    }

    // The setting survives execve. Linux sends the signal when the thread that forked ends, not
    // just the whole process, so a thread that spawns has to outlive the child.
    if (::prctl(PR_SET_PDEATHSIG, death_signal) != 0) {
        write_failure(error_fd, 0);
        _exit(127);
    }
    // The parent may have died before the death signal was armed.
    if (::getppid() != parent) _exit(127);

    // Everything this process had open (libraries do not always use O_CLOEXEC) must not leak into
    // the child; marking rather than closing keeps the error pipe usable until execve succeeds. The
    // descriptors dup2 creates next are not marked, so exactly those are inherited.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < fd_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // The sources all lie above the highest target, so the order of the moves does not matter.
    for (const auto& [from, to] : moves) {
        if (::dup2(from, to) < 0) {
            write_failure(error_fd, 0);
            _exit(127);
        }
    }

    if (cwd != nullptr && ::chdir(cwd) != 0) {
        write_failure(error_fd, 1);
        _exit(127);
    }
    ::execve(path, argv, envp);
    // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, whose pending output would otherwise be written twice.
    write_failure(error_fd, 2);
    _exit(127);
}

}  // namespace

std::string join_command(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& arg : argv) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

std::unique_ptr<Process> Process::spawn(std::vector<std::string> argv, std::vector<std::string> env,
                                        std::string cwd) {
    SpawnOptions options;
    options.cwd = std::move(cwd);
    return spawn(std::move(argv), std::move(env), options);
}

std::unique_ptr<Process> Process::spawn(std::vector<std::string> argv, std::vector<std::string> env,
                                        const SpawnOptions& options) {
    if (argv.empty()) {
        std::fprintf(stderr, "rig: spawn: empty command line\n");
        return nullptr;
    }
    auto fail = [&](const char* what, int error) {
        std::fprintf(stderr, "rig: spawn %s: %s: %s\n", join_command(argv).c_str(), what,
                     std::strerror(error));
        return nullptr;
    };

    std::optional<std::string> path = resolve_program(argv[0], env);
    if (!path) return fail("not found on PATH", ENOENT);

    int highest_target = 2;
    for (const auto& [from, to] : options.fds) {
        // Targets 0 to 2 are reserved for /dev/null and the two capture files.
        if (to < 3 || from < 0) return fail("bad descriptor mapping", EINVAL);
        highest_target = std::max(highest_target, to);
    }
    // With targets 3 and 12 the floor is 13; without mappings it is 10.
    const int floor = std::max(highest_target + 1, 10);

    // Memory files, unlike pipes, do not fill up when nobody reads, so the child cannot block on
    // its output, and the text stays readable after it ends.
    Fd out(::memfd_create("stdout", MFD_CLOEXEC));
    Fd err(::memfd_create("stderr", MFD_CLOEXEC));
    Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (out.get() < 0 || err.get() < 0 || null_in.get() < 0) return fail("capture files", errno);

    // moves has bare numbers and held owns the descriptors behind them, so held must last until
    // after the fork. The caller's own descriptors are duplicated, not taken over.
    std::vector<Fd> held;
    std::vector<std::pair<int, int>> moves;
    auto plan = [&](int from, int to) {
        Fd high = move_high(from, floor);
        if (high.get() < 0) return false;
        moves.emplace_back(high.get(), to);
        held.push_back(std::move(high));
        return true;
    };
    if (!plan(null_in.get(), 0) || !plan(out.get(), 1) || !plan(err.get(), 2)) {
        return fail("descriptors", errno);
    }
    for (const auto& [from, to] : options.fds) {
        if (!plan(from, to)) return fail("descriptors", errno);
    }

    int error_pipe[2];
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) return fail("pipe", errno);
    Fd error_read(error_pipe[0]);
    Fd error_write_low(error_pipe[1]);
    // The write end has to lie above the targets as well, or a dup2 in the child could overwrite
    // it. Both ends are close-on-exec, so a successful execve closes the child's copy.
    Fd error_write = move_high(error_write_low.get(), floor);
    error_write_low.reset();
    if (error_write.get() < 0) return fail("pipe", errno);

    std::vector<char*> c_argv;
    // These pointers refer to the strings in argv and env, which must not change or move before
    // the fork.
    for (auto& arg : argv) c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);
    std::vector<char*> c_env;
    for (auto& entry : env) c_env.push_back(entry.data());
    c_env.push_back(nullptr);

    struct rlimit limit {};
    int fd_limit = 4096;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        fd_limit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }
    const pid_t parent = ::getpid();
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

    pid_t pid = ::fork();
    if (pid < 0) return fail("fork", errno);
    if (pid == 0) {
        exec_child(path->c_str(), c_argv.data(), c_env.data(), cwd, moves, error_write.get(),
                   parent, options.death_signal, fd_limit);
    }

    // The parent has to drop its write end first, or the read below would never see end of file.
    // It then returns 0 once execve has succeeded, or a ChildFailure if the child gave up.
    error_write.reset();
    held.clear();
    ChildFailure failure{};
    ssize_t got;
    do {
        got = ::read(error_read.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        int status = 0;
        // The failed child is collected here, since no Process will exist to do it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        static const char* const stages[] = {"setting up the child", "chdir", "execve"};
        return fail(stages[std::clamp(failure.stage, 0, 2)], failure.error);
    }
    return std::unique_ptr<Process>(
        new Process(pid, out.release(), err.release(), std::move(argv)));
}

Process::Process(pid_t pid, int out_fd, int err_fd, std::vector<std::string> argv)
    : pid_(pid), out_fd_(out_fd), err_fd_(err_fd), argv_(std::move(argv)) {}

Process::~Process() {
    // A child not yet reaped is ended here, so it does not outlive its Process.
    if (!status_) terminate();
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

// Returns whether the child is gone. The first answer is stored and later calls do not wait on the
// pid again; with block false, a running child gives false at once.
bool Process::reap(bool block) {
    if (status_) return true;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_) {
            status_ = decode_status(status);
            return true;
        }
        if (r == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: someone else collected it; it is gone either way.
        status_ = -1;
        return true;
    }
}

// A timeout gives nullopt and leaves the child running.
std::optional<int> Process::wait_exit(std::chrono::milliseconds timeout) {
    // A short step: tools and terminated programs mostly end within milliseconds, and every
    // test runs many of them.
    if (!wait_until([this] { return reap(false); }, timeout, std::chrono::milliseconds(5))) {
        return std::nullopt;
    }
    return status_;
}

bool Process::running() {
    return !reap(false);
}

bool Process::send_signal(int signal) {
    // Until it is reaped, an ended child keeps its pid, so checking here first means that kill
    // cannot hit an unrelated process.
    if (reap(false)) return false;
    return ::kill(pid_, signal) == 0;
}

// SIGTERM first, then SIGKILL if the grace period runs out. The last reap does nothing when the
// status is already known, so calling this on an ended process just returns the stored status.
int Process::terminate(std::chrono::milliseconds grace) {
    if (send_signal(SIGTERM) && !wait_exit(grace)) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    reap(true);
    return *status_;
}

std::string Process::stdout_text() const {
    return read_all(out_fd_);
}
std::string Process::stderr_text() const {
    return read_all(err_fd_);
}

}  // namespace dorvan::test
