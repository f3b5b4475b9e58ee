// Dorvan Desktop: the workspace service in a desktop window.
#include "app/startup.hpp"
#include "config/test_hooks.hpp"
#include "webshell/gtk/desktop/activation_token.hpp"
#include "webshell/gtk/gtk_application.hpp"

// options must be complete before start, which calls the factory once the context is built. The
// lambda may hold it by reference because start does not return, so main's locals last as long as
// the application runs.
int main(int argc, char** argv) {
    webshell::gtk::keep_launch_activation_token();
    const dorvan::TestHooks hooks = dorvan::read_test_hooks();
    webshell::gtk::LaunchOptions options;
    options.arguments.assign(argv, argv + argc);
    if (hooks.ca_file) options.trusted_certificate_file = *hooks.ca_file;
    options.fail_creation = hooks.fault == dorvan::TestFault::Create;
    dorvan::start(hooks, [&](webshell::Builder builder, webshell::AppContext context) {
        return webshell::gtk::create_application(std::move(builder), std::move(context), options);
    });
}
