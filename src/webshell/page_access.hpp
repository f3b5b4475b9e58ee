// The rules on which pages may use the page interface object, as data.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace webshell {

// Where a page comes from, for the access rules.
struct LocalOrigin {};
// Who is calling: the shell's own origin, or a page at this full address. The backend decides
// which from the address that it established itself, never from anything the page says.
using CallerOrigin = std::variant<LocalOrigin, std::string>;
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

}  // namespace webshell
