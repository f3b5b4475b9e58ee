/*
 * Builds a throwaway X11 desktop out of a temporary folder and three child processes, and runs
 * programs on it. Startup goes through folder, display, bus and window manager, and each step
 * stores what the next ones need: the root path, then the display name, then the bus address. The
 * environment for children is computed afresh from these members on each call, so it grows as
 * startup proceeds. Servers report through a pipe or are polled until they answer, with a deadline
 * on each wait. The destructor also serves as the cleanup for a startup that failed halfway.
 */
#include "support/rig/desktop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/build_paths.hpp"
#include "support/rig/arg_log.hpp"
#include "support/rig/x11_connection.hpp"
#include "support/wait/wait.hpp"

extern char** environ;

namespace dorvan::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous: two cores shared by parallel tests and compilers.
constexpr milliseconds kServerStartTimeout = seconds(30);
// Used both to create roots and to find orphaned ones. The process number and the six characters
// that follow it must keep matching the pattern in remove_orphaned_roots().
constexpr const char* kRootPrefix = "dorvan-e2e-desktop-";

// Variables of the host session that must not reach programs on the test desktop.
const char* const kDroppedVariables[] = {
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "WAYLAND_SOCKET",
    "DBUS_SESSION_BUS_ADDRESS",
    "HOME",
    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",
    "XDG_CACHE_HOME",
    "XDG_STATE_HOME",
    "XDG_RUNTIME_DIR",
    "XDG_SESSION_TYPE",
    "XDG_SESSION_DESKTOP",
    "XDG_CURRENT_DESKTOP",
    "XDG_SESSION_ID",
    "XDG_SESSION_CLASS",
    "XDG_SEAT",
    "XDG_VTNR",
    "XDG_ACTIVATION_TOKEN",
    "DESKTOP_STARTUP_ID",
    "XAUTHORITY",
    "SESSION_MANAGER",
    "AT_SPI_BUS_ADDRESS",
    "GDK_BACKEND",
    "NO_AT_BRIDGE",
    "PATH",
};

// For an entry without '=' find() gives npos, and the whole entry is the key.
std::string key_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Earlier entries with the same key are erased first, so the key ends up in the list at most once:
// "A=2" replaces "A=1", while a bare "A" just removes it.
void set_entry(std::vector<std::string>& env, const std::string& entry) {
    const std::string key = key_of(entry);
    std::erase_if(env, [&](const std::string& e) { return key_of(e) == key; });
    if (entry.find('=') != std::string::npos) env.push_back(entry);
}

// Works in one pass over the input, so the ampersands it writes are not escaped again.
std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so an error such as a full disk shows in the stream state before
    // it is tested.
    out.close();
    if (!out) std::fprintf(stderr, "rig: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

fs::path temp_base() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? fs::path(tmp) : fs::path("/tmp");
}

// Signal 0 delivers nothing and just tests whether the process exists. EPERM means that it exists
// but belongs to someone else, so it counts as alive.
bool pid_alive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Roots of desktops whose test process died before it could clean up (named after that process).
void remove_orphaned_roots(const fs::path& base) {
    static const std::regex pattern(std::string(kRootPrefix) + "([0-9]+)-[A-Za-z0-9]{6}");
    std::error_code ec;
    // If the folder cannot be opened, the iterator equals the end and the loop does not run.
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(name, match, pattern)) continue;
        // "dorvan-e2e-desktop-4321-aB3xYz" gives owner 4321. A number too large for long is
        // clamped by strtol and does not wrap.
        const long owner = std::strtol(match[1].str().c_str(), nullptr, 10);
        // This process may have other desktops open, so its own roots are left alone as well as
        // those of living processes.
        if (owner <= 0 || owner == ::getpid() || pid_alive(static_cast<pid_t>(owner))) continue;
        struct stat st {};
        // lstat() does not follow symbolic links, so a link with a matching name is skipped, as is
        // a folder that another user owns.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

std::optional<fs::path> make_root() {
    const fs::path base = temp_base();
    remove_orphaned_roots(base);
    std::string templ =
        (base / (std::string(kRootPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp() writes the chosen characters over the X's in place, so templ has to be a
    // modifiable string, and it holds the real path afterwards.
    if (::mkdtemp(templ.data()) == nullptr) {
        std::fprintf(stderr, "rig: mkdtemp in %s: %s\n", base.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    return fs::path(templ);
}

// Reads one line that a server writes to a pipe once it is ready; gives up at the deadline or when
// the server exits first.
std::optional<std::string> read_ready_line(int fd, Process& server, milliseconds timeout) {
    // The steady clock keeps the deadline right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    for (;;) {
        const auto newline = text.find('\n');
        // Looked for before each wait, since a line may arrive in several reads. Text after the
        // first newline is dropped.
        if (newline != std::string::npos) return text.substr(0, newline);
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of at most 100 ms, so that the exit of the server is noticed long before
        // a 30 second deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready > 0) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
                // Goes back to the newline search without asking whether the server still runs, so
                // a full line written just before an exit still counts.
                continue;
            }
            if (n == 0) return std::nullopt;  // closed without a full line
        }
        if (!server.running()) return std::nullopt;
    }
}

// Owns both ends of a pipe. They are closed on exec, so a child does not inherit them by accident;
// the write end reaches a server through SpawnOptions::fds. After a failed pipe2() both stay -1
// and ok() is false.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        close_write();
        if (read >= 0) ::close(read);
    }
    void close_write() {
        if (write >= 0) ::close(write);
        // Makes a second call harmless: the destructor calls this again, and by then the number
        // may belong to another open file.
        write = -1;
    }
    bool ok() const { return read >= 0; }
};

// Pass the server once it has been spawned, so that its own error output is printed too; nullptr
// if there is none yet.
void report_failure(const char* what, const Process* server) {
    std::fprintf(stderr, "rig: %s\n", what);
    if (server != nullptr) {
        std::fprintf(stderr, "rig: %s stderr:\n%s\n", join_command(server->argv()).c_str(),
                     server->stderr_text().c_str());
    }
}

// No key bindings, so every key reaches the program under test; no session management (runs as
// root in a container); new windows placed and focused as on a normal desktop.
const char* const kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus>
    <focusNew>yes</focusNew><followMouse>no</followMouse><focusLast>yes</focusLast>
    <underMouse>no</underMouse><focusDelay>0</focusDelay><raiseOnFocus>no</raiseOnFocus>
  </focus>
  <placement><policy>Smart</policy><center>yes</center><monitor>Primary</monitor></placement>
  <desktops><number>1</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>
  <resize><drawContents>yes</drawContents><popupShow>Never</popupShow></resize>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold><doubleClickTime>500</doubleClickTime>
    <screenEdgeWarpTime>0</screenEdgeWarpTime>
    <context name="Frame">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
    <context name="Iconify">
      <mousebind button="Left" action="Click"><action name="Iconify"/></mousebind>
    </context>
  </mouse>
  <applications></applications>
</openbox_config>
)";

}  // namespace

// Any early return destroys the half-built desktop, whose destructor stops the servers started so
// far and removes the root. The order matters: the servers need the files from prepare_tree(), and
// the window manager needs a display.
std::unique_ptr<Desktop> Desktop::start() {
    std::unique_ptr<Desktop> desktop(new Desktop());
    auto root = make_root();
    if (!root) return nullptr;
    desktop->root_ = *root;
    if (!desktop->prepare_tree() || !desktop->start_display() || !desktop->start_bus() ||
        !desktop->start_window_manager()) {
        return nullptr;
    }
    return desktop;
}

Desktop::~Desktop() {
    // Window manager first, display last: clients of a server go before the server.
    wm_.reset();
    bus_.reset();
    xvfb_.reset();
    // Empty if no root could be made; there is nothing to remove then.
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

// Makes the folders, the recorder and the two configuration files that the servers are started
// with. It has to succeed before any of them is spawned.
bool Desktop::prepare_tree() {
    std::error_code ec;
    for (const fs::path& dir :
         {home(), downloads(), home() / ".config", home() / ".local/share", home() / ".local/state",
          home() / ".cache", home() / ".runtime", bin_dir(), scratch(), dbus_service_dir()}) {
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "rig: mkdir %s: %s\n", dir.c_str(), ec.message().c_str());
            return false;
        }
    }
    // create_directories() leaves the mode to the umask, while a runtime folder must be open to
    // its owner alone.
    if (::chmod((home() / ".runtime").c_str(), 0700) != 0) {
        std::fprintf(stderr, "rig: chmod runtime dir: %s\n", std::strerror(errno));
        return false;
    }

    // The name is what matters: with bin_dir() first on PATH, a program that looks up xdg-open
    // finds this copy before the host's.
    const fs::path recorder = bin_dir() / "xdg-open";
    fs::copy_file(build_paths::xdg_open_recorder(), recorder, ec);
    // Sets the mode outright, so the copy can be executed whatever mode the source file has.
    if (!ec) fs::permissions(recorder, fs::perms(0755), ec);
    if (ec) {
        std::fprintf(stderr, "rig: installing xdg-open recorder from %s: %s\n",
                     build_paths::xdg_open_recorder(), ec.message().c_str());
        return false;
    }

    const fs::path socket = home() / ".runtime/bus";
    if (socket.string().size() >= 100) {  // sun_path holds 108 bytes
        std::fprintf(stderr, "rig: bus socket path too long (set a shorter TMPDIR): %s\n",
                     socket.c_str());
        return false;
    }
    // Nothing but our own folder for activation: a portal or file manager that the host would start
    // on demand must not answer on the test bus.
    const std::string bus_config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <keep_umask/>\n"
        "  <listen>unix:path=" +
        xml_escape(socket.string()) +
        "</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <servicedir>" +
        xml_escape(dbus_service_dir().string()) +
        "</servicedir>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";
    return write_file(root_ / "bus.conf", bus_config) &&
           write_file(root_ / "openbox.xml", kOpenboxConfig);
}

// Lets Xvfb pick a free display number and report it through the pipe, so parallel tests need not
// agree on numbers.
bool Desktop::start_display() {
    Pipe ready;
    // report_failure() returns nothing; the comma operator supplies the false that this function
    // returns. The same form is used in the other start functions.
    if (!ready.ok()) return report_failure("pipe for Xvfb", nullptr), false;
    SpawnOptions options;
    options.cwd = root_.string();
    // The 3 must match the argument of -displayfd below, as the child writes its number there.
    options.fds = {{ready.write, 3}};
    // SIGTERM rather than SIGKILL if the test dies: Xvfb then removes its lock file and socket.
    options.death_signal = SIGTERM;
    // By default an X server resets when its last client disconnects. The -noreset option keeps it
    // going when the probe connection below closes before openbox connects.
    xvfb_ = Process::spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-dpi", "96",
                            "-nolisten", "tcp", "-noreset"},
                           environment(), options);
    // While this process holds a write end, the reader never sees the end of the pipe, even if the
    // server closes its own.
    ready.close_write();
    if (!xvfb_) return report_failure("Xvfb did not start", nullptr), false;

    auto number = read_ready_line(ready.read, *xvfb_, kServerStartTimeout);
    // Accepts digits and nothing else, so "99" becomes ":99" and stray output is not taken for a
    // display name.
    if (!number || number->empty() ||
        number->find_first_not_of("0123456789") != std::string::npos) {
        return report_failure("Xvfb did not report a display", xvfb_.get()), false;
    }
    display_ = ":" + *number;
    // The connection is a temporary that ends with this statement; it serves as proof that clients
    // are accepted.
    if (!x11::Connection::open(display_)) {
        return report_failure("cannot connect to the new display", xvfb_.get()), false;
    }
    return true;
}

// Works like start_display(), with the address taken from the daemon's own output on descriptor 3.
// The display is already known here, so DISPLAY is in the daemon's environment.
bool Desktop::start_bus() {
    Pipe ready;
    if (!ready.ok()) return report_failure("pipe for dbus-daemon", nullptr), false;
    SpawnOptions options;
    options.cwd = root_.string();
    options.fds = {{ready.write, 3}};
    bus_ = Process::spawn({"dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(),
                           "--nofork", "--nopidfile", "--nosyslog", "--print-address=3"},
                          environment(), options);
    ready.close_write();
    if (!bus_) return report_failure("dbus-daemon did not start", nullptr), false;

    auto address = read_ready_line(ready.read, *bus_, kServerStartTimeout);
    if (!address || address->empty()) {
        return report_failure("dbus-daemon did not report its address", bus_.get()), false;
    }
    // Must be set before the wait below: run_tool() gets the address from environment(), and
    // dbus-send --session relies on it.
    bus_address_ = *address;
    // A printed address does not yet prove that calls are answered, so a real method call is
    // repeated until its reply lists the bus itself.
    const bool answers = wait_until(
        [&] {
            auto names = run_tool({"dbus-send", "--session", "--print-reply",
                                   "--reply-timeout=2000", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"},
                                  seconds(5));
            return names && names->find("org.freedesktop.DBus") != std::string::npos;
        },
        kServerStartTimeout);
    if (!answers) return report_failure("the session bus does not answer", bus_.get()), false;
    return true;
}

bool Desktop::start_window_manager() {
    SpawnOptions options;
    options.cwd = home().string();
    wm_ = Process::spawn(
        {"openbox", "--sm-disable", "--config-file", (root_ / "openbox.xml").string()},
        environment(), options);
    if (!wm_) return report_failure("openbox did not start", nullptr), false;
    // openbox publishes its check window once it has taken over the screen.
    const bool managing = wait_until(
        [&] {
            // Ends the wait at once if openbox has exited. The test after the wait asks running()
            // again, so this is still reported as a failure.
            if (!wm_->running()) return true;
            auto name = x11::window_manager_name(display_);
            return name && *name == "Openbox";
        },
        kServerStartTimeout);
    if (!managing || !wm_->running()) {
        return report_failure("openbox did not take over the display", wm_.get()), false;
    }
    return true;
}

// Copies the host's variables except the dropped ones, then adds this desktop's values. Names that
// are set again below are on the dropped list, so the host's value does not remain beside the new
// one.
std::vector<std::string> Desktop::environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env;
    std::string path;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text = *entry;
        const std::string key = key_of(text);
        // Skips the five characters of "PATH=". The value is kept here because PATH is dropped
        // from the copy and put together again below.
        if (key == "PATH") path = text.substr(5);
        bool dropped = false;
        for (const char* name : kDroppedVariables) dropped = dropped || key == name;
        if (!dropped) env.push_back(std::move(text));
    }
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    env.push_back("PATH=" + bin_dir().string() + ":" + path);
    env.push_back("HOME=" + home().string());
    env.push_back("XDG_CONFIG_HOME=" + (home() / ".config").string());
    env.push_back("XDG_DATA_HOME=" + (home() / ".local/share").string());
    env.push_back("XDG_STATE_HOME=" + (home() / ".local/state").string());
    env.push_back("XDG_CACHE_HOME=" + (home() / ".cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home() / ".runtime").string());
    env.push_back("XDG_SESSION_TYPE=x11");
    env.push_back("GDK_BACKEND=x11");
    env.push_back("NO_AT_BRIDGE=1");
    // Both values are still empty when Xvfb is spawned, and the address is when dbus-daemon is.
    // The variable is then left out and not set to an empty string.
    if (!display_.empty()) env.push_back("DISPLAY=" + display_);
    if (!bus_address_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
    // Applied last and in order, so a later entry for the same key wins over an earlier one.
    for (const auto& entry : extra) set_entry(env, entry);
    return env;
}

std::unique_ptr<Process> Desktop::launch(std::vector<std::string> argv,
                                         const std::vector<std::string>& extra_env) const {
    return Process::spawn(std::move(argv), environment(extra_env), home().string());
}

// Reads the log again from the start on each call. With no log file yet the stream fails to open,
// the loop does not run and the list is empty.
std::vector<std::vector<std::string>> Desktop::xdg_open_calls() const {
    std::vector<std::vector<std::string>> calls;
    std::ifstream log(root_ / "xdg-open.log", std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        if (auto args = decode_arg_line(line)) {
            calls.push_back(std::move(*args));
        } else {
            // A line that cannot be decoded is reported and left out, so the result can hold fewer
            // calls than the log has lines.
            std::fprintf(stderr, "rig: unreadable xdg-open log line: %s\n", line.c_str());
        }
    }
    return calls;
}

// Gives nothing if the tool cannot be spawned, times out or exits with another status than 0.
// Callers that poll, such as start_bus(), can treat all of these as "not yet".
std::optional<std::string> Desktop::run_tool(std::vector<std::string> argv,
                                             milliseconds timeout) const {
    auto tool = Process::spawn(std::move(argv), environment(), home().string());
    if (!tool) return std::nullopt;
    auto status = tool->wait_exit(timeout);
    if (!status) {
        std::fprintf(stderr, "rig: %s timed out\n", join_command(tool->argv()).c_str());
        tool->terminate(milliseconds(500));
        return std::nullopt;
    }
    if (*status != 0) return std::nullopt;
    return tool->stdout_text();
}

}  // namespace dorvan::test
