/*
 * Sets up, once for the whole test binary, what its tests share, and keeps it in one
 * function-local static. A global GoogleTest environment fills that state in SetUp, before the
 * first test, and empties it in TearDown after the last. The accessors at the end hand out
 * references into it, and those to the desktop and the web context are valid only between the two.
 */
#include "display_environment.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "webshell/gtk/glib/main_thread.hpp"

namespace dorvan::test {
namespace {

// Members are destroyed in reverse order, so the context goes before the pages it points to and
// the desktop it runs on.
struct Shared {
    std::unique_ptr<Desktop> desktop;
    TlsFiles certificate;
    std::map<std::string, webshell::EmbeddedAsset> pages;
    std::unique_ptr<webshell::gtk::WebContext> context;
};

Shared& shared() {
    static Shared state;
    return state;
}

// Applies the desktop's environment to this process, so GTK, GIO and WebKit's own processes all
// land on the private display, bus and HOME.
void adopt_environment(const Desktop& desktop) {
    const auto entries = desktop.environment();
    // Nothing of the caller's session, such as its DISPLAY, stays unless the desktop names it too.
    clearenv();
    for (const auto& entry : entries) {
        // Splits at the first equals sign: "A=b=c" sets A to "b=c".
        const auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

class DisplayEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        Shared& state = shared();
        state.desktop = Desktop::start();
        ASSERT_TRUE(state.desktop) << "no private desktop";
        // Has to come before gtk_init_check, which picks the display from the environment.
        adopt_environment(*state.desktop);
        // WebKit's processes keep their temporary files where the test can look for them.
        const auto temporary = state.desktop->scratch() / "tmp";
        std::filesystem::create_directories(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open the private display";
        webshell::gtk::record_main_thread();
        auto made = make_self_signed_certificate(state.desktop->scratch().string(),
                                                 default_test_host_names());
        ASSERT_TRUE(made) << "no test certificate";
        state.certificate = *made;
        state.pages["/index.html"] = {"text/html", "<!doctype html><title>own</title>"};
        webshell::gtk::WebContextOptions options;
        options.application_id = "dorvan-backend-test";
        options.own_scheme = kOwnScheme;
        options.private_browsing = true;
        options.trusted_certificate_file = state.certificate.cert_pem;
        // Shared by address, so pages that tests add later are served too.
        options.assets = &state.pages;
        auto context = webshell::gtk::WebContext::create(options);
        ASSERT_TRUE(context) << context.error();
        state.context = std::move(context.value());
    }

    void TearDown() override {
        Shared& state = shared();
        state.context.reset();
        // Lets WebKit's last messages to its processes go before the display does.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        state.desktop.reset();
    }
};

// GoogleTest owns and deletes the environment; the pointer exists only so that registration runs
// during static initialisation.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

const Desktop& backend_desktop() {
    return *shared().desktop;
}

const TlsFiles& backend_certificate() {
    return shared().certificate;
}

webshell::gtk::WebContext& backend_web_context() {
    return *shared().context;
}

std::map<std::string, webshell::EmbeddedAsset>& own_scheme_pages() {
    return shared().pages;
}

}  // namespace dorvan::test
