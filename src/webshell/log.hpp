// Messages about what went wrong and what was decided, for a user reading the journal or a
// terminal, and for a developer. Warnings are for failures a user may need to know about; debug
// messages for refusals and decisions, shown only when asked for. Quiet on the happy path.
//
// Never log a payload, a file's contents, or an address's user info, query or fragment: sizes
// and kinds only (loggable_address keeps what may be shown of an address).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell::log {

enum class Level { Warning, Debug };
using Sink = std::function<void(Level level, std::string_view message)>;

// Where messages go; the backend installs the desktop's logging at start-up. Until then, and
// after set_sink({}), warnings go to standard error and debug messages nowhere.
void set_sink(Sink sink);

void warning(std::string_view message);
void debug(std::string_view message);

// Warns "<what>: <error>" when there is an error; says nothing when the operation worked.
void warn_if_failed(std::string_view what, const MaybeError& error);

// "scheme://host[:port]/path" of an address, or only its scheme when it has no authority
// ("mailto:", "tel:"), or "an unreadable address".
std::string loggable_address(std::string_view address);

}  // namespace webshell::log
