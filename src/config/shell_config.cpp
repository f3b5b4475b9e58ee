#include "config/shell_config.hpp"

#include <string>

#include "config/page_contract.hpp"

namespace dorvan {
namespace {

// The project's version in CMake, the one place it is written.
constexpr std::string_view kVersion = DORVAN_VERSION;

}  // namespace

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
    // The package name ("dorvan-desktop") is the CMake project's: the binary, the Debian package
    // and the documentation folder carry it; nothing at run time needs it.

    auto url = webshell::parse_url(start_address);
    if (!url) return webshell::Error{"invalid start address '" + std::string(start_address) + "'"};

    webshell::WindowSettings& main = config.window;
    main.label = kMainWindowLabel;
    main.url = *url;
    main.title = "Dorvan";
    main.width = 1440;
    main.height = 900;
    main.min_width = 900;
    main.min_height = 600;
    main.centered = false;
    // Minimising, maximising and the shadow are always there: X11 and Wayland window managers
    // decide them, not the program. Drops on the web view always reach the page's own handlers.
    main.resizable = main.closable = true;
    main.decorations = true;
    main.visible = main.focused = true;
    main.zoom_hotkeys = true;
    main.private_browsing = false;  // cookies and site storage survive restarts
    main.javascript = true;

    // No content security policy and no prototype freezing: the shell adds neither to any page.
    config.page.offer_page_interface = true;
    // The workspace's users write Turkish and English.
    config.page.spelling_languages = {"tr_TR", "en_US"};

    config.names.own_scheme = kOwnScheme;
    config.names.page_global = kPageGlobal;
    config.names.relay_prefix = "dorvan";
    config.names.download_temp_prefix = kDownloadTempPrefix;
    config.names.log_domain = "dorvan";

    // A page may flood the desktop; these bound what it gets through. Opens: a burst of 10,
    // then 5 a second, the same address at most once a second.
    webshell::DesktopPacing& pacing = config.pacing;
    pacing.opens.burst = 10;
    pacing.opens.pace = std::chrono::milliseconds(200);
    pacing.opens.repeat_window = std::chrono::seconds(1);
    pacing.opens.quiet_ends_run = std::chrono::seconds(1);
    // Saved files are shown in at most one file-manager window every two seconds.
    pacing.reveal_interval = std::chrono::seconds(2);
    // Notifications: 20 in ten seconds reach the desktop, 200 more wait, each text cut to what
    // a desktop shows.
    pacing.notifications.title_chars = 256;
    pacing.notifications.body_chars = 4096;
    pacing.notifications.per_window = 20;
    pacing.notifications.window = std::chrono::seconds(10);
    pacing.notifications.max_held = 200;
    return config;
}

webshell::Result<webshell::ShellConfig> build_shell_config(const ServiceOrigin& service) {
    return build_shell_config(kVersion, service.start_address());
}

}  // namespace dorvan
