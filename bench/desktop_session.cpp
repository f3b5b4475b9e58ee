/*
 * Sets up and tears down what a desktop benchmark runs against, and follows a program through the
 * reports its page sends to the test service. A caller starts the session, counts the reports of a
 * type, launches the program, waits for one report beyond that count and then stops the program.
 * Counting before the launch keeps an earlier round's report from being taken for the new one.
 */
#include "desktop_session.hpp"

#include <unistd.h>

#include <thread>

#include "process_tree.hpp"

namespace dorvan::bench {

using namespace std::chrono_literals;

std::unique_ptr<DesktopSession> DesktopSession::start() {
    auto session = std::make_unique<DesktopSession>();
    // The process id keeps runs at the same time in separate folders.
    session->cert_dir = std::filesystem::temp_directory_path() /
                        ("dorvan-bench-cert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(session->cert_dir);
    auto tls = dorvan::test::make_self_signed_certificate(session->cert_dir.string(),
                                                          dorvan::test::default_test_host_names());
    if (!tls) return nullptr;
    session->tls = *tls;
    session->service = dorvan::test::TestService::start(session->tls);
    session->desktop = dorvan::test::Desktop::start();
    // Returning here destroys the session, which also removes the certificate folder.
    if (!session->service || !session->desktop) return nullptr;
    session->env = {
        "DORVAN_TEST_SERVICE_ORIGIN=" + session->service->origin(),
        "DORVAN_TEST_CA_FILE=" + session->tls.cert_pem,
        "WEBKIT_DISABLE_COMPOSITING_MODE=1",
        "LIBGL_ALWAYS_SOFTWARE=1",
    };
    return session;
}

DesktopSession::~DesktopSession() {
    // Members are destroyed only after this body, so both are ended here, before the folder goes.
    service.reset();
    desktop.reset();
    if (!cert_dir.empty()) std::filesystem::remove_all(cert_dir);
}

double wall_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::size_t count_reports(const dorvan::test::TestService& service, const std::string& type) {
    std::size_t n = 0;
    for (const auto& r : service.reports()) {
        if (r.value("type", "") == type) ++n;
    }
    return n;
}

std::optional<nlohmann::json> wait_for_new_report(const dorvan::test::TestService& service,
                                                  const std::string& type, std::size_t seen,
                                                  std::chrono::milliseconds timeout) {
    std::optional<nlohmann::json> found;
    service.wait_for_reports(
        [&](const std::vector<nlohmann::json>& reports) {
            std::size_t n = 0;
            for (const auto& r : reports) {
                // The counter moves only on a matching type: with seen at 2, the third match is
                // taken.
                if (r.value("type", "") == type && n++ == seen) {
                    found = r;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

void stop(std::unique_ptr<dorvan::test::Process> app) {
    // Listed before terminating, because children of an exited process get another parent and can
    // no longer be found from its pid.
    auto tree = process_tree(app->pid());
    app->terminate();
    // Waits at most 100 times 50 ms, 5 s, for a normal exit.
    for (int i = 0; i < 100 && any_alive(tree); ++i) std::this_thread::sleep_for(50ms);
    kill_leftovers(tree);
}

}  // namespace dorvan::bench
