// What the program hands the window shell at start-up: configuration, access rules, the
// embedded page store and the default window icon. Plain data, read-only once built.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webshell/url.hpp"

namespace webshell {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
};

// Accepts "MAJOR.MINOR.PATCH" with no pre-release or build part and no leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageIdentity {
    std::string product_name;
    std::string version_text;
    SemanticVersion version;
    std::string bundle_identifier;
    std::string package_name;
    std::string authors;
    std::string description;
};

// Sizes are logical pixels.
struct WindowSettings {
    std::string label;
    bool create_at_startup = true;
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
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focused = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool shell_handles_drag_drop = false;
    bool zoom_hotkeys = true;
    bool private_browsing = false;
    bool javascript = true;
};

struct PageSettings {
    // The interface object goes into the top-level document of every page, never into frames.
    bool offer_page_interface = true;
    std::optional<std::string> content_security_policy;
    bool freeze_prototype = false;
};

struct ShellConfig {
    PackageIdentity identity;
    std::vector<WindowSettings> windows;
    PageSettings page;
};

// Raw RGBA, 8 bits a channel, rows top to bottom, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Where a page comes from, for the access rules.
struct LocalOrigin {};
struct RemotePattern {
    std::string scheme;            // "https"
    std::string host;              // exact host, or the suffix for subdomain patterns
    bool subdomains_only = false;  // true: host must end with "." + host, at any depth
};

// What a page asks of the shell through the page interface object. The first four are the
// event operations; the rest are the shell's other operations, which a rule could name.
enum class PageOperation {
    Emit,
    EmitTo,
    Listen,
    Unlisten,
    AppGetName,
    AppGetVersion,
    WindowSetTitle,
    WebviewSetZoom,
};

struct PageAccessRule {
    std::string window_label;
    std::optional<RemotePattern> remote;  // nothing: the shell's own origin
    PageOperation operation = PageOperation::Emit;
};

struct EmbeddedAsset {
    std::string mime_type;
    std::string bytes;
};

struct AppContext {
    ShellConfig config;
    std::vector<PageAccessRule> access_rules;
    std::map<std::string, EmbeddedAsset> assets;  // key: path beginning with "/"
    Image default_window_icon;
};

}  // namespace webshell
