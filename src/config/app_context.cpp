/*
 * Gathers the configuration, access rules, embedded pages and icon into one context. The two steps
 * that can fail run first, and the first error is returned before a context exists.
 */
#include "config/app_context.hpp"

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
    // Moving out is fine here: both results were checked and are not read again.
    context.config = std::move(config.value());
    context.access_rules = std::move(rules.value());
    context.assets = embedded_assets(service);
    context.default_window_icon = make_window_icon();
    return context;
}

}  // namespace dorvan
