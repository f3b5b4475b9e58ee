// The page contract: the names that the page scripts and the native code share. The page
// scripts get them at build time from this file (src/CMakeLists.txt reads every
// `inline constexpr std::string_view kName = "...";` line and fills in @kName@), so each is
// spelled once. Keep each on one line, in that form.
#pragma once

#include <cstddef>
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

// An export streamed through the web view's downloads. Page to native, before the page clicks
// its own link to the Blob: {"name", "url" (the object address), "size"}. Native to every page,
// about that address: {"url", "state": "writing"}, then {"url", "state": "saved", "path"} (the
// same path "dorvan-saved" gives) or {"url", "state": "failed", "reason"}, the reason being
// "no-space", "folder" (the download folder is missing or cannot be written) or "other".
inline constexpr std::string_view kSaveBlobEvent = "dorvan-save-blob";
inline constexpr std::string_view kSaveStateEvent = "dorvan-save-state";

// The largest "dorvan-save-file" payload taken (about 48 MiB of file): its whole text and the
// decoded file pass through memory, while exports of any size stream.
inline constexpr std::size_t kSaveFilePayloadLimit = std::size_t{64} << 20;

// The name of a saved file whose page gave none.
inline constexpr std::string_view kDefaultFileName = "indirilen-dosya";

// The hidden files a save is written into before it gets its name: the web view's downloads
// and the page's base64 saves. Only files of these prefixes are ever removed as left over.
inline constexpr std::string_view kDownloadTempPrefix = ".dorvan-indirme-";
inline constexpr std::string_view kSaveTempPrefix = ".dorvan-kayit-";

}  // namespace dorvan
