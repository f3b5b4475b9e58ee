#include "config/context_builder.hpp"

#include <nlohmann/json.hpp>

#include "config/access_rules.hpp"
#include "config/local_page.hpp"
#include "config/shell_config.hpp"
#include "config/window_icon.hpp"

namespace dorvan {

webshell::Result<webshell::AppContext> build_app_context(const ServiceOrigin& service) {
    auto config = build_shell_config(service);
    if (!config) return webshell::Error{config.error()};
    auto rules = build_access_rules(service);
    if (!rules) return webshell::Error{rules.error()};

    webshell::AppContext context;
    context.config = std::move(config.value());
    context.access_rules = std::move(rules.value());
    context.assets = embedded_assets(service);
#ifdef DORVAN_TEST_HOOKS
    // Test builds only: a page of the shell's own origin that runs a script of the test service,
    // so that end-to-end tests can use the page channel as the shell's own page does.
    context.assets["/__test/run.html"] = {
        "text/html; charset=utf-8",
        "<!doctype html><meta charset=\"utf-8\"><title>local test</title><script src=" +
            nlohmann::json(service.text() + "/__test/local.js").dump() + "></script>"};
#endif
    context.default_window_icon = make_window_icon();
    return context;
}

}  // namespace dorvan
