/*
 * Turns JSON text from pages into requests and acts on them: opening an address, expecting an
 * export or saving a file. Each listener first runs a reader that returns nothing for a payload it
 * refuses, then logs the refusal with the payload's size instead of its content. The reply
 * builders go the other way, from paths and error numbers to JSON text. No state is kept here;
 * pending exports belong to the object passed in.
 */
#include "bridge/bridge_listeners.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>

#include "config/page_contract.hpp"
#include "webshell/json_check.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

// With exceptions off, bad JSON comes back as a discarded value, which is turned into nullopt
// here.
std::optional<nlohmann::json> parse(std::string_view payload) {
    auto value = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// The field as a string, if the payload is an object that has it as one.
std::optional<std::string> string_field(nlohmann::json& value, const char* field) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(field);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    // Moves the text out, so the field is left in a moved-from state and should be read once.
    return std::move(it->get_ref<std::string&>());
}

}  // namespace

bool openable_outside(std::string_view address) {
    for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"}) {
        if (address.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::optional<std::string> openable_address(std::string_view payload) {
    auto value = parse(payload);
    if (!value) return std::nullopt;
    auto url = string_field(*value, "url");
    if (!url || !openable_outside(*url)) return std::nullopt;
    return url;
}

std::optional<SaveRequest> read_save_request(std::string_view payload) {
    SaveRequest request;
    request.name = kDefaultFileName;
    // No members can mean broken JSON or a value that is not an object, so the validity check
    // below tells the two apart.
    const auto members = webshell::object_members(payload);
    if (!members) {
        // Any other JSON value (null, an array) takes the defaults.
        if (!webshell::valid_json(payload)) return std::nullopt;
        return request;
    }
    // Without a usable "name" or "b64" the default stays, so "{}" is still a valid request.
    if (auto name = webshell::string_member(*members, "name")) request.name = name->text();
    if (auto b64 = webshell::string_member(*members, "b64")) request.b64 = *b64;
    return request;
}

std::optional<ExportAnnouncement> read_export_announcement(std::string_view payload) {
    auto value = parse(payload);
    if (!value || !value->is_object()) return std::nullopt;
    auto url = string_field(*value, "url");
    auto size = value->find("size");
    // The test against end() must come before size is dereferenced. The size has to be a
    // non-negative whole number: 0 passes, -1 and 1.5 are refused.
    if (!url || url->rfind("blob:", 0) != 0 || size == value->end() ||
        !size->is_number_unsigned()) {
        return std::nullopt;
    }
    ExportAnnouncement announcement{std::move(*url), {std::string(kDefaultFileName), 0}};
    if (auto name = string_field(*value, "name")) announcement.wanted.name = std::move(*name);
    announcement.wanted.size = size->get<std::uint64_t>();
    return announcement;
}

std::string export_state(const std::string& address, std::string_view state,
                         const std::filesystem::path* path) {
    nlohmann::json reply{{"url", address}, {"state", state}};
    if (path != nullptr) reply["path"] = path->string();
    // A file path may hold bytes that are not UTF-8, on which a strict dump would throw. The
    // replace handler puts U+FFFD in their place, so such a path reaches the page altered.
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Sorts errno values into the words the page receives. A full disk and a used-up quota share one,
// as do a missing, forbidden or read-only folder; anything else, 0 included, is "other".
std::string_view failure_reason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "no-space";
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case EROFS:
            return "folder";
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

void on_open_url(const webshell::ShellHandle& shell, const webshell::PageEvent& event) {
    auto address = openable_address(event.payload);
    if (!address) {
        webshell::log::debug(
            "an address to open was refused: not an https, http, mailto or tel "
            "address (" +
            std::to_string(event.payload.size()) + " bytes)");
        return;
    }
    // failed holds the error, if there was one. A dropped open is filtered out before the general
    // warning so that it is not logged again here.
    auto failed = shell->open_with_default_handler(*address);
    // The shell tells drops itself, a bounded number of times however many there are.
    if (webshell::open_was_dropped(failed)) return;
    webshell::log::warn_if_failed(
        "cannot open " + webshell::log::loggable_address(*address) + " with the system's handler",
        failed);
}

void on_save_blob(const webshell::PageEvent& event, PendingExports& exports) {
    auto announcement = read_export_announcement(event.payload);
    if (!announcement) {
        webshell::log::debug("an export announcement was refused: no object address and size (" +
                             std::to_string(event.payload.size()) + " bytes)");
        return;
    }
    // A false result covers both a full list and an address already pending, which is why the
    // warning names both.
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
    // A named local, because save may receive the text as a view and the string has to live until
    // it returns. Text without escapes is passed as it stands, which spares a second copy of a
    // large file.
    const std::string unescaped = request->b64.escaped ? request->b64.text() : std::string();
    // The saving says why it failed; the page tells the user that it did.
    auto path = save(request->name, request->b64.escaped ? unescaped : request->b64.raw);
    // Without a path nothing is revealed and no saved event goes out.
    if (!path) return;
    // The reveal is started first; the reply goes out whether or not it could be.
    shell->reveal_file(path->string());
    webshell::log::warn_if_failed("cannot confirm a saved file to the pages",
                                  shell->event_bus().emit(kSavedEvent, saved_reply(*path)));
}

}  // namespace dorvan
