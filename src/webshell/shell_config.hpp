// The configuration the program hands the shell: identity, windows, page settings and the names
// the shell uses towards pages and the system. Plain data, read-only once built.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/appearance.hpp"
#include "webshell/common/notification_pace.hpp"
#include "webshell/common/open_limit.hpp"
#include "webshell/common/url.hpp"

namespace webshell {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
};

// Accepts "MAJOR.MINOR.PATCH" with no pre-release or build part and no leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageIdentity {
    std::string product_name;  // the application's display name
    std::string version_text;
    SemanticVersion version;
    std::string bundle_identifier;  // the application id towards the desktop
};

// Sizes are logical pixels. Only what the window manager lets a program choose: whether a
// window can be minimised or maximised, and its shadow, are the window manager's own.
struct WindowSettings {
    std::string label;
    Url url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    bool centered = false;
    bool resizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focused = true;
    bool zoom_hotkeys = true;
    // The web view's zoom when the window opens (clamped to the zoom steps, opening_zoom_level).
    double zoom_level = 1.0;
    bool private_browsing = false;
    bool javascript = true;
};

// The shell adds no content security policy and no script of its own to pages beyond the page
// interface object, and drops on a web view reach the page.
struct PageSettings {
    // The interface object goes into the top-level document of every page, never into frames.
    bool offer_page_interface = true;
    // Spell checking of the pages' text fields, in these languages (locale names such as
    // "tr_TR"); none: off. A language without an installed dictionary is left out.
    std::vector<std::string> spelling_languages;
};

// Names the shell shows to pages and leaves on the system. They belong to the program, so the
// shell is told them rather than knowing them.
struct ShellNames {
    // The shell's own origin is <own_scheme>://localhost/.
    std::string own_scheme;
    // The global through which page scripts reach the shell.
    std::string page_global;
    // Begins the private script world, the DOM event types and the delivery function of the
    // page channel (followed by a random part per run): letters, digits and hyphens.
    std::string relay_prefix;
    // Begins the hidden temporary files of downloads in progress.
    std::string download_temp_prefix;
    // The log domain of the shell's and the program's messages.
    std::string log_domain;
};

// How much pages may ask of the desktop, and how fast: outside opens, file-manager windows for
// saved files, and notifications.
struct DesktopPacing {
    OpenLimits opens;
    std::chrono::milliseconds reveal_interval{2000};
    NotificationLimits notifications;
};

struct ShellConfig {
    PackageIdentity identity;
    WindowSettings window;  // the main window, created at start-up
    PageSettings page;
    ShellNames names;
    DesktopPacing pacing;
    // The look the program starts with.
    ColorScheme color_scheme = ColorScheme::System;
};

}  // namespace webshell
