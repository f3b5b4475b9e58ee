// The page contract: the names that the page scripts and the native code share. The page
// scripts get them at build time from this file (src/CMakeLists.txt reads every
// `inline constexpr std::string_view kName = "...";` line and fills in @kName@), so each is
// spelled once. Keep each on one line, in that form.
#pragma once

#include <string_view>

namespace dorvan {

// The global through which page scripts reach the shell.
inline constexpr std::string_view kPageGlobal = "__DORVAN_SHELL__";

// Page to native: open an address with the system's handler; save a file; report the counts.
inline constexpr std::string_view kOpenUrlEvent = "dorvan-open-url";
inline constexpr std::string_view kSaveFileEvent = "dorvan-save-file";
inline constexpr std::string_view kStatsEvent = "dorvan-stats";
// Native to every page: a file was saved.
inline constexpr std::string_view kSavedEvent = "dorvan-saved";

// The name of a saved file whose page gave none.
inline constexpr std::string_view kDefaultFileName = "indirilen-dosya";

}  // namespace dorvan
