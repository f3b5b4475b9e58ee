// The rig's own test: real servers, a real GTK window, and the recording xdg-open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "support/build_paths.hpp"
#include "support/rig/arg_log.hpp"
#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"
#include "support/rig/windows.hpp"
#include "support/wait/wait.hpp"

// Declared outside the namespace, because inside it the name would mean a different variable from
// the C library's.
extern char** environ;

namespace dorvan::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kWindowTimeout = seconds(20);

// PATH is required here: spawn looks up bare names such as "sh" and "sleep" in the environment it
// is given, not in the test's own.
std::vector<std::string> host_env() {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C"};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::optional<std::string> env_get(const std::vector<std::string>& env, const std::string& key) {
    for (const auto& entry : env) {
        // The "=" is part of the comparison, so the key HOME compares five characters and does not
        // match an entry such as HOMEPAGE=x. The first matching entry wins.
        if (entry.compare(0, key.size() + 1, key + "=") == 0) return entry.substr(key.size() + 1);
    }
    return std::nullopt;
}

// Gone, or a zombie nobody has collected yet (a container's pid 1 may never reap).
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No file, or one that can no longer be read, means the process has been collected.
    if (!std::getline(stat, text)) return true;
    const auto paren = text.rfind(')');
    // A space and then the state letter follow the last parenthesis: in "42 (sh) Z 1" it is at
    // index 6 and the Z at 8. Text that does not fit this form counts as not gone.
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// Identifies an X server's socket file (inode and change time; inodes alone are reused at once).
// Parallel tests reuse a display number as soon as it is free, so "this server cleaned up" means
// its own socket is gone, not that the path is.
std::optional<std::string> x_socket_id(const std::string& display) {
    struct stat st {};
    // Dropping the colon turns ":7" into the path ending in X7. Nothing is returned when no socket
    // is there, which callers compare as a value of its own.
    if (::stat(("/tmp/.X11-unix/X" + display.substr(1)).c_str(), &st) != 0) return std::nullopt;
    return std::to_string(st.st_ino) + "@" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

// ---------------------------------------------------------------------------------------------
// The xdg-open log line format

TEST(ArgLog, RoundTripsAnyArgumentBytes) {
    // No arguments and one empty argument are separate cases and must stay distinct. The string
    // with a NUL gives its length, 5, because it would otherwise end at the NUL.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"https://dorvan.localhost/a b?c=1&d=\"2\""},
        {"back\\slash", "tab\there", "new\nline", "cr\r", std::string("nul\0x", 5), "\x7f"},
        {"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", "\xff\xfe not utf-8"},
        {"[", "]", ",", "\"", "/"},
    };
    for (const auto& args : cases) {
        const std::string line = encode_arg_line(args);
        // A raw newline would split one call over two log lines, so it has to be escaped.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        auto back = decode_arg_line(line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(*back, args) << line;
    }
}

TEST(ArgLog, ReadsJsonEscapesAndRejectsOtherText) {
    // The surrogate pair is one character, U+1F600, and must come back as its four UTF-8 bytes.
    // The expected text is split before "b" because "\xbcb" would be read as a single, longer hex
    // escape.
    EXPECT_EQ(decode_arg_line(R"( [ "a\u00fcb" , "\ud83d\ude00", "\/\b\f" ] )"),
              (std::vector<std::string>{"a\xc3\xbc"
                                        "b",
                                        "\xf0\x9f\x98\x80", "/\b\f"}));
    // Covers input that is cut short, has a trailing comma or trailing text, holds something other
    // than strings, or uses an unknown escape. Half a surrogate pair, from either side, and a raw
    // newline inside a string are refused too.
    for (const char* bad : {"", "[", "[\"a\"", "[\"a\",]", "[1]", "[\"a\"] x", "[\"\\x\"]",
                            "[\"\\ud83d\"]", "[\"\\udc00\"]", "[\"a\nb\"]", "{\"a\":1}"}) {
        EXPECT_FALSE(decode_arg_line(bad).has_value()) << bad;
    }
}

// ---------------------------------------------------------------------------------------------
// Process

TEST(Process, CapturesOutputAndExitStatus) {
    auto p =
        Process::spawn({"sh", "-c", "printf 'to out'; printf 'to err' >&2; exit 3"}, host_env());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait_exit(seconds(10)), 3);
    // Asked again after the exit has been collected, when the kernel no longer knows the pid as a
    // child.
    EXPECT_FALSE(p->running());
    EXPECT_EQ(p->stdout_text(), "to out");
    EXPECT_EQ(p->stderr_text(), "to err");
}

TEST(Process, UsesExactlyTheGivenEnvironmentAndDirectory) {
    // ${HOME-unset} prints "unset" only if HOME is absent; an empty HOME would print nothing. This
    // shows that nothing from the test's own environment was added.
    auto p = Process::spawn({"sh", "-c", "echo \"$ONLY_HERE|${HOME-unset}\"; pwd"},
                            {"PATH=/usr/bin:/bin", "ONLY_HERE=yes"}, "/proc");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait_exit(seconds(10)), 0);
    EXPECT_EQ(p->stdout_text(), "yes|unset\n/proc\n");
}

TEST(Process, ReportsWhatCannotStart) {
    // The first two fail on the program and on the directory, the third has no argv[0] to run.
    // Each must reach the caller as nullptr rather than as a child that exits at once.
    EXPECT_FALSE(Process::spawn({"no-such-program-for-the-rig"}, host_env()));
    EXPECT_FALSE(Process::spawn({"/bin/true"}, host_env(), "/no/such/dir"));
    EXPECT_FALSE(Process::spawn({}, host_env()));
    SpawnOptions onto_stdout;
    // Child number 1 is below 3 and would collide with the captured stdout.
    onto_stdout.fds = {{0, 1}};
    EXPECT_FALSE(Process::spawn({"/bin/true"}, host_env(), onto_stdout));
}

TEST(Process, WaitTimesOutAndTerminateEscalates) {
    auto sleeper = Process::spawn({"sleep", "30"}, host_env());
    ASSERT_TRUE(sleeper);
    // Running out of time gives no value, so it cannot be mistaken for an exit status.
    EXPECT_FALSE(sleeper->wait_exit(milliseconds(100)).has_value());
    EXPECT_TRUE(sleeper->running());
    // Death by signal is reported as 128 plus its number: SIGTERM is 15, giving 143.
    EXPECT_EQ(sleeper->terminate(), 128 + SIGTERM);
    EXPECT_FALSE(sleeper->send_signal(SIGTERM));  // reaped: its pid is never signalled again

    // A process that ignores SIGTERM gets SIGKILL after the grace time.
    auto stubborn =
        Process::spawn({"sh", "-c", "trap '' TERM; echo ready; exec sleep 30"}, host_env());
    ASSERT_TRUE(stubborn);
    // The "ready" line shows that the trap is set; a SIGTERM sent before that would end the shell
    // and give 143 instead. An ignored signal stays ignored across exec, so the sleep that
    // replaces the shell ignores it as well.
    ASSERT_TRUE(wait_until([&] { return stubborn->stdout_text() == "ready\n"; }, seconds(10)));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(stubborn->terminate(milliseconds(300)), 128 + SIGKILL);
    // The sleep lasts 30 seconds, so ending within 5 shows that the signal stopped it and not its
    // own end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(5));
}

TEST(Process, DestructionKillsAndReaps) {
    pid_t pid = 0;
    {
        auto p = Process::spawn({"sleep", "30"}, host_env());
        ASSERT_TRUE(p);
        // Copied out because the object is gone after this block, while the pid is still needed to
        // ask the kernel about it.
        pid = p->pid();
    }
    errno = 0;
    // waitpid would give 0 for a child still running and the pid for a zombie. Only a child that
    // is no longer there to collect gives -1 with ECHILD, and errno is cleared first so that an
    // older value cannot pass for it.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);  // already collected, not left as a zombie
}

TEST(Process, PassesOnlyTheDescriptorsItIsGiven) {
    // A descriptor without close-on-exec, as some libraries leave them, must not leak.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // A descriptor made by dup2 does not have close-on-exec set, so 57 would survive exec unless
    // spawn closes it.
    ASSERT_EQ(::dup2(leaky, 57), 57);
    int pipe_fds[2];
    // Both pipe ends are close-on-exec, so the child can reach the write end only under the number
    // asked for below.
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);

    SpawnOptions options;
    options.fds = {{pipe_fds[1], 5}};
    // The shell hands its descriptors on to ls, and /proc/self is then ls itself, so the listing
    // shows what a program started by the child inherits.
    auto p = Process::spawn({"sh", "-c", "echo via-5 >&5; ls /proc/self/fd"}, host_env(), options);
    ::close(pipe_fds[1]);
    ::close(57);
    ::close(leaky);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->wait_exit(seconds(10)), 0);

    char buffer[32] = {};
    // The parent's write end is already closed and the child has exited, so a child that wrote
    // nothing gives end of file here instead of blocking the test. Reading one byte less than the
    // buffer keeps a terminating zero for the comparison.
    ASSERT_GT(::read(pipe_fds[0], buffer, sizeof buffer - 1), 0);
    ::close(pipe_fds[0]);
    EXPECT_STREQ(buffer, "via-5\n");
    std::istringstream listed(p->stdout_text());
    std::vector<std::string> fds;
    for (std::string fd; listed >> fd;) fds.push_back(fd);
    // 0-2, 5, and the one ls opened to read the folder.
    EXPECT_EQ(fds.size(), 5u) << p->stdout_text() << p->stderr_text();
    EXPECT_NE(std::find(fds.begin(), fds.end(), "5"), fds.end());
    EXPECT_EQ(std::find(fds.begin(), fds.end(), "57"), fds.end());
}

// ---------------------------------------------------------------------------------------------
// Desktop

class DesktopTest : public ::testing::Test {
  protected:
    // Each test gets a new desktop. A fatal failure here makes gtest skip the test body, which is
    // why desktop() can dereference the pointer without a check.
    void SetUp() override {
        desktop_ = Desktop::start();
        ASSERT_TRUE(desktop_) << "the desktop did not come up";
    }
    const Desktop& desktop() const { return *desktop_; }

    std::unique_ptr<Process> launch_probe(const std::string& title) {
        return desktop_->launch({build_paths::probe_window(), title});
    }

    // Outlives the locals of a test body, so a probe started there is stopped before the display
    // it is connected to.
    std::unique_ptr<Desktop> desktop_;
};

TEST_F(DesktopTest, ServersAreUpAndPrivate) {
    // A colon and digits only, with no host or screen part; x_socket_id builds the socket path on
    // this form.
    EXPECT_TRUE(std::regex_match(desktop().display(), std::regex(":[0-9]+")));
    auto screen = desktop().run_tool({"xdpyinfo"});
    ASSERT_TRUE(screen);
    EXPECT_TRUE(contains(*screen, "1920x1080 pixels")) << *screen;
    EXPECT_TRUE(contains(*screen, "depth of root window:    24 planes")) << *screen;

    EXPECT_EQ(window_manager_name(desktop()), "Openbox");
    auto wm = desktop().run_tool({"wmctrl", "-m"});
    ASSERT_TRUE(wm);
    EXPECT_TRUE(contains(*wm, "Name: Openbox")) << *wm;

    // Looks for a part of the address, since a D-Bus address may carry further fields, such as a
    // guid, after the path.
    EXPECT_TRUE(contains(desktop().bus_address(),
                         "unix:path=" + (desktop().home() / ".runtime/bus").string()))
        << desktop().bus_address();
    auto names = desktop().run_tool({"dbus-send", "--session", "--print-reply",
                                     "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.ListNames"});
    ASSERT_TRUE(names);
    EXPECT_TRUE(contains(*names, "\"org.freedesktop.DBus\"")) << *names;
    // Nothing from the host can be started on demand (a portal would answer for "nobody").
    auto activatable = desktop().run_tool(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListActivatableNames"});
    ASSERT_TRUE(activatable);
    EXPECT_EQ(*activatable, "(['org.freedesktop.DBus'],)\n");
}

TEST_F(DesktopTest, HomeAndEnvironment) {
    for (const fs::path& dir : {desktop().home(), desktop().downloads(), desktop().scratch(),
                                desktop().bin_dir(), desktop().home() / ".runtime"}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
    struct stat st {};
    ASSERT_EQ(::stat((desktop().home() / ".runtime").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(desktop().downloads()));

    ::setenv("WAYLAND_DISPLAY", "wayland-rig-test", 1);
    ::setenv("RIG_TEST_KEPT", "kept", 1);
    // Both variables are in this process's environment only around this call, one that must be
    // dropped and one that must pass through. In the list, KEY=VALUE replaces or adds an entry and
    // a bare KEY removes it, as the checks below expect.
    auto env = desktop().environment({"GDK_BACKEND=wayland", "NO_AT_BRIDGE", "RIG_EXTRA=1"});
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("RIG_TEST_KEPT");
    EXPECT_EQ(env_get(env, "DISPLAY"), desktop().display());
    EXPECT_EQ(env_get(env, "DBUS_SESSION_BUS_ADDRESS"), desktop().bus_address());
    EXPECT_EQ(env_get(env, "HOME"), desktop().home().string());
    EXPECT_EQ(env_get(env, "XDG_RUNTIME_DIR"), (desktop().home() / ".runtime").string());
    EXPECT_EQ(env_get(env, "XDG_CONFIG_HOME"), (desktop().home() / ".config").string());
    EXPECT_EQ(env_get(env, "XDG_DATA_HOME"), (desktop().home() / ".local/share").string());
    EXPECT_EQ(env_get(env, "XDG_CACHE_HOME"), (desktop().home() / ".cache").string());
    // A result of 0 means that PATH begins with the desktop's own folder, so programs there are
    // found before the host's of the same name.
    EXPECT_EQ(env_get(env, "PATH").value_or("").rfind(desktop().bin_dir().string() + ":", 0), 0u);
    EXPECT_EQ(env_get(env, "WAYLAND_DISPLAY"), std::nullopt);
    EXPECT_EQ(env_get(env, "RIG_TEST_KEPT"), "kept");
    EXPECT_EQ(env_get(env, "GDK_BACKEND"), "wayland");
    EXPECT_EQ(env_get(env, "NO_AT_BRIDGE"), std::nullopt);
    EXPECT_EQ(env_get(env, "RIG_EXTRA"), "1");
    // With no overrides the two defaults are present, so the earlier results came from replacing
    // one and removing the other.
    EXPECT_EQ(env_get(desktop().environment(), "GDK_BACKEND"), "x11");
    EXPECT_EQ(env_get(desktop().environment(), "NO_AT_BRIDGE"), "1");

    // The output of pwd shows that the program starts in the desktop's home without being told to.
    auto p = desktop().launch({"sh", "-c", "pwd; echo \"$HOME $DISPLAY $RIG_EXTRA\""},
                              {"RIG_EXTRA=seen"});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->wait_exit(seconds(10)), 0);
    EXPECT_EQ(p->stdout_text(), desktop().home().string() + "\n" + desktop().home().string() + " " +
                                    desktop().display() + " seen\n");
}

TEST_F(DesktopTest, XdgOpenOnPathOnlyRecords) {
    EXPECT_TRUE(desktop().xdg_open_calls().empty());
    // Spaces, quotes, a leading "--", a newline, a backslash and a two-byte character: what a
    // shell or a line-based log could split or alter.
    const std::vector<std::string> tricky = {"https://dorvan.localhost/a b?x=1&y=\"2\"", "--flag",
                                             "line\nbreak \\ \xc3\xbc"};
    std::vector<std::string> argv = {"xdg-open"};
    argv.insert(argv.end(), tricky.begin(), tricky.end());
    auto out = desktop().run_tool(argv);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "");

    // Found through PATH by a program on the desktop, as the client finds it.
    auto p = desktop().launch({"sh", "-c", "command -v xdg-open; xdg-open /some/folder"});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->wait_exit(seconds(10)), 0);
    // The shell prints the path it resolved, and the recorder adds nothing to stdout, so the
    // output is this one line.
    EXPECT_EQ(p->stdout_text(), (desktop().bin_dir() / "xdg-open").string() + "\n");

    // One list per call, in the order of the calls, with argument boundaries kept and the program
    // name left out.
    EXPECT_EQ(desktop().xdg_open_calls(),
              (std::vector<std::vector<std::string>>{tricky, {"/some/folder"}}));
}

TEST_F(DesktopTest, WindowStateAndUserActions) {
    const std::string title = "Rig Probe " + std::to_string(::getpid());
    auto probe = launch_probe(title);
    ASSERT_TRUE(probe);

    auto shown = wait_for_window(desktop(), title, kWindowTimeout,
                                 [](const WindowInfo& w) { return w.viewable; });
    ASSERT_TRUE(shown) << probe->stderr_text();
    EXPECT_EQ(shown->title, title);
    EXPECT_EQ(shown->wm_class, "rig-probe.Rig-probe");
    EXPECT_EQ(shown->pid, probe->pid());
    EXPECT_EQ(shown->width, 640);
    EXPECT_EQ(shown->height, 480);
    EXPECT_EQ(shown->min_width, 320);
    EXPECT_EQ(shown->min_height, 240);
    EXPECT_FALSE(shown->minimized);
    // Placed on the screen, below its title bar.
    EXPECT_GT(shown->y, 0);
    EXPECT_LE(shown->x + shown->width, 1920);
    EXPECT_LE(shown->y + shown->height, 1080);
    // The same id is expected after minimizing and after hiding: those change the state of the
    // window and do not replace it.
    const unsigned long id = shown->id;
    EXPECT_EQ(find_windows(desktop(), title), std::vector<unsigned long>{id});
    EXPECT_TRUE(find_windows(desktop(), title + " (not this)").empty());

    // A new window gets the focus, as on a normal desktop.
    EXPECT_TRUE(wait_for_window(desktop(), title, kWindowTimeout,
                                [](const WindowInfo& w) { return w.focused && w.active; }));

    ASSERT_TRUE(resize_window(desktop(), id, 800, 600));
    // Polled, because on X11 the request and the resulting change of size are separate events.
    EXPECT_TRUE(wait_for_window(desktop(), title, kWindowTimeout, [](const WindowInfo& w) {
        return w.width == 800 && w.height == 600;
    }));
    // The program's minimum size holds against the window manager.
    ASSERT_TRUE(resize_window(desktop(), id, 100, 100));
    // The window was 800 by 600 until now, so this size can only come from the request for 100 by
    // 100 being raised to the minimum read above.
    EXPECT_TRUE(wait_for_window(desktop(), title, kWindowTimeout, [](const WindowInfo& w) {
        return w.width == 320 && w.height == 240;
    }));

    ASSERT_TRUE(minimize_window(desktop(), id));
    auto minimized = wait_for_window(desktop(), title, kWindowTimeout, [](const WindowInfo& w) {
        // Both conditions matter: a window that hides itself is not viewable either, but is not
        // minimized, as the end of this test shows.
        return w.minimized && !w.viewable;
    });
    ASSERT_TRUE(minimized);
    EXPECT_FALSE(minimized->focused);
    EXPECT_EQ(find_windows(desktop(), title), std::vector<unsigned long>{id});

    ASSERT_TRUE(activate_window(desktop(), id));
    // Read once without waiting, so activate_window may report success only when the window is
    // already shown and focused.
    auto restored = window_info(desktop(), id);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->viewable);
    EXPECT_FALSE(restored->minimized);
    EXPECT_TRUE(restored->focused);

    const fs::path png = desktop().scratch() / "screen.png";
    ASSERT_TRUE(screenshot(desktop(), png));
    std::ifstream image(png, std::ios::binary);
    // Enough for the start of a PNG: an 8-byte signature, the length and type of the first chunk,
    // then width at byte 16 and height at byte 20.
    std::array<unsigned char, 24> header{};
    image.read(reinterpret_cast<char*>(header.data()), header.size());
    // A file shorter than 24 bytes puts the stream in a failed state and stops the test here.
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(header.begin() + 1, header.begin() + 4), "PNG");
    auto be32 = [&](size_t at) {
        // PNG numbers have the highest byte first: 1920 is stored as 00 00 07 80, and 7 * 256 +
        // 128 gives it back.
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(be32(16), 1920);
    EXPECT_EQ(be32(20), 1080);

    // Keys reach the focused window; the probe hides itself on Ctrl+W, and a hidden (withdrawn)
    // window is still found.
    ASSERT_TRUE(send_keys(desktop(), id, "ctrl+w"));
    // Waiting for the probe's own line first tells a key that did not arrive from a window that
    // did not hide.
    EXPECT_TRUE(
        wait_until([&] { return contains(probe->stdout_text(), "key ctrl+w\n"); }, kWindowTimeout))
        << probe->stdout_text();
    auto hidden = wait_for_window(desktop(), title, kWindowTimeout,
                                  [](const WindowInfo& w) { return !w.viewable; });
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->id, id);
    EXPECT_FALSE(hidden->minimized);
    EXPECT_FALSE(hidden->focused);
    // A withdrawn window cannot be activated; the short timeout keeps this expected failure from
    // holding up the test.
    EXPECT_FALSE(activate_window(desktop(), id, milliseconds(500)));
    EXPECT_TRUE(probe->running());
}

TEST_F(DesktopTest, CloseButtonAsksTheProgram) {
    const std::string title = "Rig Close " + std::to_string(::getpid());
    auto probe = launch_probe(title);
    ASSERT_TRUE(probe);
    auto shown = wait_for_window(desktop(), title, kWindowTimeout,
                                 [](const WindowInfo& w) { return w.viewable; });
    ASSERT_TRUE(shown) << probe->stderr_text();

    ASSERT_TRUE(close_window(desktop(), shown->id));
    // Status 0 means that the program ended by itself; being killed by a signal would give 128 or
    // more.
    EXPECT_EQ(probe->wait_exit(kWindowTimeout), 0);
    // The exact text shows that the probe received one delete request, after it was shown.
    EXPECT_EQ(probe->stdout_text(), "shown\ndelete\n");
    EXPECT_TRUE(find_windows(desktop(), title).empty());
    EXPECT_FALSE(window_info(desktop(), shown->id).has_value());
}

TEST_F(DesktopTest, TwoDesktopsDoNotShareAnything) {
    auto other = Desktop::start();
    ASSERT_TRUE(other);
    EXPECT_NE(other->display(), desktop().display());
    EXPECT_NE(other->bus_address(), desktop().bus_address());
    EXPECT_NE(other->home(), desktop().home());

    const std::string title = "Rig Only Here " + std::to_string(::getpid());
    auto probe = launch_probe(title);
    ASSERT_TRUE(probe);
    // The window must be up on its own desktop first, or finding nothing on the other one would
    // prove nothing.
    ASSERT_TRUE(wait_for_window(desktop(), title, kWindowTimeout));
    EXPECT_TRUE(find_windows(*other, title).empty());

    ASSERT_TRUE(other->run_tool({"xdg-open", "elsewhere"}));
    // Checked on both sides: the call is recorded where it was made and leaves no trace on the
    // other desktop.
    EXPECT_EQ(other->xdg_open_calls().size(), 1u);
    EXPECT_TRUE(desktop().xdg_open_calls().empty());
}

TEST(DesktopTeardown, StopsServersAndRemovesEverything) {
    auto desktop = Desktop::start();
    ASSERT_TRUE(desktop);
    // Everything checked after the teardown is copied first, because reset() destroys the object
    // it is read from.
    const fs::path root = desktop->root();
    const std::string display = desktop->display();
    const std::array<pid_t, 3> pids = {desktop->display_server().pid(),
                                       desktop->window_manager().pid(),
                                       desktop->bus_daemon().pid()};
    const auto x_socket = x_socket_id(display);
    ASSERT_TRUE(x_socket);
    desktop.reset();
    EXPECT_FALSE(fs::exists(root));
    // Holds if the path is gone and also if another server has already taken the number, since its
    // socket has a different id.
    EXPECT_NE(x_socket_id(display), x_socket);
    // There is no wait here, so the servers must have ended by the time reset() returns.
    for (pid_t pid : pids) EXPECT_TRUE(process_gone(pid)) << pid;
}

// Run only as the child of DesktopTeardown.ACrashedTestLeavesNoServers.
TEST(RigCrash, DISABLED_DiesWithADesktopUp) {
    auto desktop = Desktop::start();
    ASSERT_TRUE(desktop);
    // The parent test reads this back in the same order: the root on a line, the display on a
    // line, then three pids and the socket id. std::endl is needed because abort() does not flush
    // the stream.
    std::cout << desktop->root().string() << "\n"
              << desktop->display() << "\n"
              << desktop->display_server().pid() << " " << desktop->window_manager().pid() << " "
              << desktop->bus_daemon().pid() << " "
              << x_socket_id(desktop->display()).value_or("none") << std::endl;
    // A zero limit keeps the deliberate abort from writing a core file.
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // Ends the process without running destructors, so the desktop's own teardown does not happen.
    std::abort();
}

TEST(DesktopTeardown, ACrashedTestLeavesNoServers) {
    // This process's own environment, so the child uses the same TMPDIR, but not our gtest settings
    // (a report file of its own would overwrite ours).
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, 6) != "GTEST_") env.emplace_back(*entry);
    }
    // The forked child still runs this test program when it calls exec, so the link leads to the
    // same binary. The slash in the name also avoids a PATH lookup.
    auto crasher = Process::spawn({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=RigCrash.DISABLED_DiesWithADesktopUp"},
                                  env);
    ASSERT_TRUE(crasher);
    // SIGABRT is 6, so 134 is expected. A failed assertion in the child would end it with gtest's
    // ordinary failure status, not by a signal.
    ASSERT_EQ(crasher->wait_exit(seconds(60)), 128 + SIGABRT) << crasher->stderr_text();
    std::istringstream report(crasher->stdout_text());
    std::string root, display, line;
    // Skips what gtest prints before the report; the root is an absolute path and so the first
    // line to begin with a slash. If there is none, the reads below fail and the pids stay 0.
    while (std::getline(report, line) && line.rfind("/", 0) != 0) {
    }
    root = line;
    std::getline(report, display);
    pid_t xvfb = 0, wm = 0, bus = 0;
    std::string x_socket;
    // The socket id holds no spaces, so it is read as one word.
    report >> xvfb >> wm >> bus >> x_socket;
    ASSERT_TRUE(xvfb > 0 && wm > 0 && bus > 0 && x_socket != "none") << crasher->stdout_text();

    // The servers are not children of this process, so it cannot collect them and polls /proc
    // instead.
    EXPECT_TRUE(wait_until(
        [&] { return process_gone(xvfb) && process_gone(wm) && process_gone(bus); }, seconds(20)));
    // Xvfb was told to stop rather than killed, so it removed its socket.
    EXPECT_TRUE(wait_until([&] { return x_socket_id(display) != x_socket; }, seconds(10)));
    // The dead process could not remove its folder; the next desktop started here does (or one in a
    // test running beside this one already has).
    auto next = Desktop::start();
    ASSERT_TRUE(next);
    // The crashed test's folder must be gone as soon as the new desktop is up.
    EXPECT_FALSE(fs::exists(root)) << root;
}

}  // namespace
}  // namespace dorvan::test
