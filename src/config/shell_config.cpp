#include "config/shell_config.hpp"

#include <string>

namespace dorvan {

webshell::Result<webshell::ShellConfig> build_shell_config(std::string_view version_text,
                                                           std::string_view start_address) {
    webshell::ShellConfig config;
    auto& identity = config.identity;
    identity.product_name = kProductName;
    identity.version_text = version_text;
    auto version = webshell::parse_semantic_version(version_text);
    if (!version) {
        return webshell::Error{"invalid version '" + std::string(version_text) + "'"};
    }
    identity.version = *version;
    identity.bundle_identifier = kBundleIdentifier;
    identity.package_name = kPackageName;

    auto url = webshell::parse_url(start_address);
    if (!url) return webshell::Error{"invalid start address '" + std::string(start_address) + "'"};

    webshell::WindowSettings main;
    main.label = kMainWindowLabel;
    main.create_at_startup = true;
    main.url = *url;
    main.title = "Dorvan";
    main.width = 1440;
    main.height = 900;
    main.min_width = 900;
    main.min_height = 600;
    main.centered = false;
    main.resizable = main.maximizable = main.minimizable = main.closable = true;
    main.decorations = main.shadow = true;
    main.visible = main.focused = true;
    main.shell_handles_drag_drop = false;  // drops reach the page's own handlers
    main.zoom_hotkeys = true;
    main.private_browsing = false;  // cookies and site storage survive restarts
    main.javascript = true;
    config.windows.push_back(std::move(main));

    config.page.offer_page_interface = true;
    config.page.content_security_policy.reset();
    config.page.freeze_prototype = false;
    return config;
}

webshell::Result<webshell::ShellConfig> build_shell_config(const ServiceOrigin& service) {
    return build_shell_config(kVersion, service.start_address());
}

}  // namespace dorvan
