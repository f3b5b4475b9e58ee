/*
 * Turns the JSON payloads of page events into requests and builds the JSON replies. A blob
 * announcement is parsed and only recorded in PendingExports, while a file payload is parsed,
 * passed to the save callback, revealed in the shell and confirmed over the event bus. Payloads
 * that cannot be used are logged with their size and dropped without a reply.
 */
#include "saving/save_listeners.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>

#include "config/page_contract.hpp"
#include "webshell/common/json_check.hpp"
#include "webshell/log.hpp"

namespace dorvan {

std::optional<SaveRequest> read_save_request(std::string_view payload) {
    SaveRequest request;
    // Set before parsing, so the default stands when "name" is absent or not a string.
    request.name = kDefaultFileName;
    const auto members = webshell::object_members(payload);
    if (!members) {
        // Any other JSON value (null, an array) takes the defaults.
        if (!webshell::valid_json(payload)) return std::nullopt;
        return request;
    }
    if (auto name = webshell::string_member(*members, "name")) request.name = name->text();
    // Still refers to the payload's own bytes, so the request must not be kept after the event is
    // gone.
    if (auto b64 = webshell::string_member(*members, "b64")) request.b64 = *b64;
    return request;
}

std::optional<ExportAnnouncement> read_export_announcement(std::string_view payload) {
    const auto members = webshell::object_members(payload);
    if (!members) return std::nullopt;
    auto url = webshell::string_member(*members, "url");
    auto size = webshell::member_value(*members, "size");
    if (!url || !size) return std::nullopt;
    // The prefix is tested on the decoded text, so an address written with JSON escapes is judged
    // by what it means.
    std::string address = url->text();
    if (address.rfind("blob:", 0) != 0) return std::nullopt;
    // A whole number of bytes: digits only (no sign, fraction or exponent), within 64 bits.
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(size->data(), size->data() + size->size(), bytes);
    // from_chars stops at the first character that is no digit, so 1e3 yields 1 with end at the
    // "e" and is refused here. A value of 2^64 or more sets error instead.
    if (error != std::errc() || end != size->data() + size->size()) return std::nullopt;
    ExportAnnouncement announcement{std::move(address), {std::string(kDefaultFileName), bytes}};
    if (auto name = webshell::string_member(*members, "name"))
        announcement.wanted.name = name->text();
    return announcement;
}

std::string export_state(const std::string& address, std::string_view state,
                         const std::filesystem::path* path) {
    nlohmann::json reply{{"url", address}, {"state", state}};
    if (path != nullptr) reply["path"] = path->string();
    // With its default handler dump throws on invalid UTF-8, which a path may contain; replace
    // keeps the reply going out.
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view failure_reason(int error) {
    switch (error) {
        case ENOSPC:
        // A used-up quota is reported like a full disk.
        case EDQUOT:
            return "no-space";
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case EROFS:
            return "folder";
        // Also takes 0, the value for an unknown error.
        default:
            return "other";
    }
}

std::string export_failed(const std::string& address, int error) {
    nlohmann::json reply{{"url", address}, {"state", "failed"}, {"reason", failure_reason(error)}};
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string saved_reply(const std::filesystem::path& path) {
    return nlohmann::json{{"path", path.string()}}.dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace);
}

void on_save_blob(const webshell::PageEvent& event, PendingExports& exports) {
    auto announcement = read_export_announcement(event.payload);
    if (!announcement) {
        webshell::log::debug("an export announcement was refused: no object address and size (" +
                             std::to_string(event.payload.size()) + " bytes)");
        return;
    }
    // The announcement's parts are moved away here, so it must not be read afterwards, not even
    // for the warning.
    if (!exports.expect(std::move(announcement->address), std::move(announcement->wanted))) {
        webshell::log::warning(
            "an export announcement was refused: " + std::to_string(PendingExports::kMaxPending) +
            " exports are being written, or this one is already");
    }
}

void on_save_file(const webshell::ShellHandle& shell, const webshell::PageEvent& event,
                  const SaveFile& save) {
    auto request = read_save_request(event.payload);
    if (!request) {
        webshell::log::debug("a file to save was refused: its payload is not JSON (" +
                             std::to_string(event.payload.size()) + " bytes)");
        return;
    }
    // Decoded only when there are escapes, so plain base64 of many megabytes is not copied. It is
    // a named local because save receives a view of it, which must stay valid for the whole call.
    const std::string unescaped = request->b64.escaped ? request->b64.text() : std::string();
    // The saving says why it failed; the page tells the user that it did.
    auto path = save(request->name, request->b64.escaped ? unescaped : request->b64.raw);
    if (!path) return;
    // The reveal is started first; the reply goes out whether or not it could be.
    shell->reveal_file(path->string());
    webshell::log::warn_if_failed("cannot confirm a saved file to the pages",
                                  shell->event_bus().emit(kSavedEvent, saved_reply(*path)));
}

}  // namespace dorvan
