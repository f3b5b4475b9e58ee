// Runs the test service on its own for scripts/demo: makes a certificate, serves until SIGTERM or
// SIGINT, and tells the caller where to find both on one line of stdout.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "support/service/test_service.hpp"

namespace {

struct Options {
    std::string dir;
    std::uint16_t port = 0;
};

// Arguments are read as name and value pairs, so a trailing name without a value is refused. A
// repeated option keeps its last value, and --dir must end up non-empty.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--dir") {
            options.dir = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // An empty value needs its own test, since strtol would return 0 with end on the
            // terminator. "80x" fails because end stops at the x, and "70000" because it would not
            // fit the uint16_t cast.
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
            options.port = static_cast<std::uint16_t>(port);
        } else {
            return std::nullopt;
        }
    }
    if (options.dir.empty()) return std::nullopt;
    return options;
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: dorvan-test-service --dir DIR [--port N]\n";
        return 2;
    }
    std::error_code ec;
    // Made absolute so that the ca= path printed below holds whatever directory the caller runs
    // in.
    const auto dir = std::filesystem::absolute(options->dir, ec);
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "dorvan-test-service: cannot create " << options->dir << ": " << ec.message()
                  << "\n";
        return 1;
    }

    const auto tls = dorvan::test::make_self_signed_certificate(
        dir.string(), dorvan::test::default_test_host_names());
    if (!tls) {
        std::cerr << "dorvan-test-service: cannot make a certificate in " << dir << "\n";
        return 1;
    }

    // Signal sources first, so a SIGTERM right after the line below still ends the loop cleanly.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // These sources are dispatched from the loop run below, so a signal that arrives during
    // start-up waits for it and its quit is not lost.
    g_unix_signal_add(SIGTERM, quit_loop, loop);
    g_unix_signal_add(SIGINT, quit_loop, loop);

    auto service = dorvan::test::TestService::start(*tls, options->port);
    if (!service) {
        g_main_loop_unref(loop);
        return 1;
    }
    // std::endl flushes: stdout into a pipe is buffered, and a caller waiting for this line would
    // otherwise hang while the loop runs.
    std::cout << "origin=" << service->origin() << " ca=" << tls->cert_pem << std::endl;

    g_main_loop_run(loop);
    service.reset();
    g_main_loop_unref(loop);
    return 0;
}
