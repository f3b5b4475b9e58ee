// The decision on every call a page makes through the page interface object. The rules are
// data (AppContext); this is the one place that reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "webshell/page_access.hpp"

namespace webshell {

// Local only for exactly own_scheme://own_host (any path, no userinfo, no port); anything else,
// unparsable addresses included, is a remote caller at that address.
CallerOrigin caller_origin(std::string_view address, std::string_view own_scheme,
                           std::string_view own_host);

// Whether a remote pattern admits this full address.
bool pattern_matches(const RemotePattern& pattern, std::string_view address);

// Whose content an address is, for deciding on a download: a web address is its own; a
// blob: address is the origin it was made in (blob:https://host/id); data: and other
// addresses that name no origin give nothing.
std::optional<CallerOrigin> content_origin(std::string_view address, std::string_view own_scheme,
                                           std::string_view own_host);

// Whether any rule of the window admits the caller, for any operation: a page the shell serves
// as its own.
bool origin_permitted(const std::vector<PageAccessRule>& rules, std::string_view window_label,
                      const CallerOrigin& caller);

// Operation first, then origin, then window label; permitted only when a rule is left.
bool page_call_permitted(const std::vector<PageAccessRule>& rules, PageOperation operation,
                         std::string_view window_label, const CallerOrigin& caller);

}  // namespace webshell
