/*
 * Builds the surroundings of an end-to-end test and runs the program in them. A certificate is
 * made once per process; each test then gets its own service and desktop, and the program learns
 * of the service through its environment. Tests follow the program from outside, through windows
 * on the desktop and through requests and JSON reports collected by the service. SetUp has to
 * succeed before a launch, since the launch methods use the service and the desktop without
 * checking them.
 */
#include "app_session.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

namespace dorvan::test {
namespace {

// One certificate for the whole test binary: making it takes openssl a moment.
const TlsFiles& certificate() {
    static std::once_flag once;
    static TlsFiles files;
    std::call_once(once, [] {
        // The process id keeps test binaries that run at the same time out of each other's
        // directory.
        auto dir = std::filesystem::temp_directory_path() /
                   ("dorvan-e2e-cert-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto made = make_self_signed_certificate(dir.string(), default_test_host_names());
        // On failure files keeps its default value and call_once does not try again, so SetUp's
        // check of cert_pem stops each test of this process.
        if (made) files = *made;
    });
    return files;
}

// Looks at top-level keys only and compares whole values: {"type": "load"} matches a report with
// further fields, but a nested object must be equal in full. An empty subset matches every report.
bool matches(const nlohmann::json& report, const nlohmann::json& subset) {
    for (const auto& [key, value] : subset.items()) {
        // contains has to come first, because operator[] on a const json requires the key to
        // exist.
        if (!report.contains(key) || report[key] != value) return false;
    }
    return true;
}

std::vector<nlohmann::json> matching(const std::vector<nlohmann::json>& reports,
                                     const nlohmann::json& subset) {
    std::vector<nlohmann::json> found;
    for (const auto& r : reports) {
        if (matches(r, subset)) found.push_back(r);
    }
    return found;
}

}  // namespace

const TlsFiles& test_certificate() {
    return certificate();
}

void AppSession::SetUp() {
    const TlsFiles& tls = certificate();
    ASSERT_FALSE(tls.cert_pem.empty()) << "no test certificate";
    service = TestService::start(tls);
    ASSERT_TRUE(service) << "test service did not start";
    desktop = Desktop::start();
    ASSERT_TRUE(desktop) << "desktop did not start";
}

void AppSession::TearDown() {
    // GoogleTest calls TearDown even when SetUp stopped at an assertion, so app can be null. The
    // program ends before the desktop and the service it uses.
    if (app) app->terminate();
    app.reset();
    desktop.reset();
    service.reset();
}

std::vector<std::string> AppSession::app_environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env = {
        "DORVAN_TEST_SERVICE_ORIGIN=" + service->origin(),
        "DORVAN_TEST_CA_FILE=" + certificate().cert_pem,
        // No GPU here: software rendering without the compositing path keeps the web
        // process small and its start-up predictable.
        "WEBKIT_DISABLE_COMPOSITING_MODE=1",
        "LIBGL_ALWAYS_SOFTWARE=1",
        // A GLib critical is a programming error: the program stops at it, so no test passes
        // over one.
        "G_DEBUG=fatal-criticals",
    };
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::unique_ptr<Process> AppSession::launch(const std::vector<std::string>& extra_env) const {
    return desktop->launch({DORVAN_BINARY}, app_environment(extra_env));
}

std::unique_ptr<Process> AppSession::launch_with(const std::vector<std::string>& options,
                                                 const std::vector<std::string>& extra_env) const {
    std::vector<std::string> argv = {DORVAN_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return desktop->launch(argv, app_environment(extra_env));
}

// A failed assertion returns from this method only; a test that must not go on has to check
// HasFatalFailure() after the call.
void AppSession::start_app(const std::vector<std::string>& extra_env) {
    app = launch(extra_env);
    ASSERT_TRUE(app);
    // The window and the load report each get the full 60 s, so a failing start can take about two
    // minutes.
    auto window = main_window({}, kStartTimeout);
    ASSERT_TRUE(window) << app->stderr_text();
    window_id = window->id;
    ASSERT_TRUE(wait_for_report({{"type", "load"}}, kStartTimeout)) << app->stderr_text();
}

std::optional<WindowInfo> AppSession::main_window(
    const std::function<bool(const WindowInfo&)>& pred, std::chrono::milliseconds timeout) const {
    return wait_for_window(*desktop, "Dorvan", timeout, pred);
}

int AppSession::count_requests(const std::string& path) const {
    int n = 0;
    for (const auto& r : service->requests()) {
        // The path must be equal, not just a prefix, and requests the service received for other
        // hosts are left out.
        if (r.path == path && r.host == "dorvan.localhost") ++n;
    }
    return n;
}

std::optional<nlohmann::json> AppSession::wait_for_report(const nlohmann::json& subset,
                                                          std::chrono::milliseconds timeout) const {
    std::optional<nlohmann::json> found;
    service->wait_for_reports(
        [&](const std::vector<nlohmann::json>& reports) {
            for (const auto& r : reports) {
                if (matches(r, subset)) {
                    // Copied out inside the predicate, which scans from the front, so the earliest
                    // match is kept. On a timeout found stays empty, which is why the wait's own
                    // result is not used.
                    found = r;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool AppSession::wait_for_report_count(const nlohmann::json& subset, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    return service->wait_for_reports(
        [&](const std::vector<nlohmann::json>& reports) {
            // More reports than count also satisfy this; a test that needs an exact number has to
            // look at reports_matching as well.
            return matching(reports, subset).size() >= count;
        },
        timeout);
}

std::vector<nlohmann::json> AppSession::reports_matching(const nlohmann::json& subset) const {
    return matching(service->reports(), subset);
}

// Both strings go in verbatim, so a closing script tag inside script would end the element early.
// What head contains comes before the reporter and cannot count on it while loading.
Page scripted_page(const std::string& script, const std::string& head) {
    Page page;
    page.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title>" + head +
                reporter_script() + "</head><body><h1>test page</h1><script>" + script +
                "</script></body></html>";
    return page;
}

}  // namespace dorvan::test
