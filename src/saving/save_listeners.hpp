// The native ends of the bridge's saves: the "dorvan-save-file" and "dorvan-save-blob" listeners,
// and the replies the pages hear about saves.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "saving/pending_exports.hpp"
#include "webshell/common/json_members.hpp"
#include "webshell/shell.hpp"

namespace dorvan {

struct SaveRequest {
    std::string name;
    // The base64 text as it stands in the payload (tens of MB, so not copied): the payload must
    // outlive the request. b64.text() when it holds escapes.
    webshell::JsonString b64;
};
// The name and content of a "dorvan-save-file" payload, with their defaults; nothing when the
// payload is not JSON.
std::optional<SaveRequest> read_save_request(std::string_view payload);

// A "dorvan-save-blob" announcement: a JSON object with "url", a blob: address, "size", a whole
// number of bytes, and "name" (the default name when it is no string). Nothing otherwise.
struct ExportAnnouncement {
    std::string address;
    ExpectedExport wanted;
};
std::optional<ExportAnnouncement> read_export_announcement(std::string_view payload);

// {"path": ...}; bytes that are not UTF-8 become U+FFFD.
std::string saved_reply(const std::filesystem::path& path);

using SaveFile = std::function<std::optional<std::filesystem::path>(std::string_view name,
                                                                    std::string_view b64)>;

// {"url", "state"[, "path"]} for the pages, about an export's object address; bytes that are
// not UTF-8 become U+FFFD.
std::string export_state(const std::string& address, std::string_view state,
                         const std::filesystem::path* path = nullptr);

// Why an export failed, as the page tells the user: "no-space" (the disk is full), "folder" (the
// download folder is missing or cannot be written) or "other", from the system's error (an
// errno value; 0 when none is known).
std::string_view failure_reason(int error);

// {"url", "state": "failed", "reason"} for the pages.
std::string export_failed(const std::string& address, int error);

// Remembers an announced export until its download starts and ends.
void on_save_blob(const webshell::PageEvent& event, PendingExports& exports);

// Saves through `save`, reveals the file and confirms it to every page. No reply when nothing
// was saved: the page then tells the user.
void on_save_file(const webshell::ShellHandle& shell, const webshell::PageEvent& event,
                  const SaveFile& save);

}  // namespace dorvan
