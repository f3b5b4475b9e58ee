#include "bridge/bridge_listeners.hpp"

#include <nlohmann/json.hpp>

#include "webshell/json_check.hpp"

namespace dorvan {
namespace {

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
    return std::move(it->get_ref<std::string&>());
}

}  // namespace

std::optional<std::string> openable_address(std::string_view payload) {
    auto value = parse(payload);
    if (!value) return std::nullopt;
    auto url = string_field(*value, "url");
    if (!url) return std::nullopt;
    for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"}) {
        if (url->compare(0, prefix.size(), prefix) == 0) return url;
    }
    return std::nullopt;
}

std::optional<SaveRequest> read_save_request(std::string_view payload) {
    SaveRequest request;
    request.name = "indirilen-dosya";
    const auto members = webshell::object_members(payload);
    if (!members) {
        // Any other JSON value (null, an array) takes the defaults.
        if (!webshell::valid_json(payload)) return std::nullopt;
        return request;
    }
    if (auto name = webshell::string_member(*members, "name")) request.name = name->text();
    if (auto b64 = webshell::string_member(*members, "b64")) request.b64 = *b64;
    return request;
}

std::string saved_reply(const std::filesystem::path& path) {
    return nlohmann::json{{"path", path.string()}}.dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace);
}

void on_open_url(const webshell::ShellHandle& shell, const webshell::PageEvent& event) {
    if (auto address = openable_address(event.payload)) {
        (void)shell->open_with_default_handler(*address);
    }
}

void on_save_file(const webshell::ShellHandle& shell, const webshell::PageEvent& event,
                  const SaveFile& save) {
    auto request = read_save_request(event.payload);
    if (!request) return;
    const std::string unescaped = request->b64.escaped ? request->b64.text() : std::string();
    auto path = save(request->name, request->b64.escaped ? unescaped : request->b64.raw);
    if (!path) return;
    // The reveal is started first; the reply goes out whether or not it could be.
    shell->reveal_file(path->string());
    (void)shell->event_bus().emit("dorvan-saved", saved_reply(*path));
}

}  // namespace dorvan
