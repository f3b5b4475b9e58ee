// The page bridge's payload readers, all three on every input, each held to the strict parser's
// reading of the same text: an address to open only from an object's "url" string with one of
// four prefixes, byte for byte; a file to save from any JSON value, with the defaults for what
// it lacks and its base64 left in place in the payload; an export only for a "blob:" address with
// a whole number of bytes. A text the parser refuses gives nothing, and a repeated name counts
// by its last member, as JSON.parse has it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "json_reference.hpp"
#include "outside_links/open_url_listener.hpp"
#include "saving/save_listeners.hpp"
#include "saving/utf8.hpp"

namespace {

using dorvan::fuzz::ReferenceParse;
using nlohmann::json;

// Written out rather than taken from the code: the pages and the saved files' names rely on it.
constexpr std::string_view kDefaultName = "indirilen-dosya";
// The value of the member `name` when the payload is an object and that value is a string.
const std::string* string_member(const json& payload, const char* name) {
    if (!payload.is_object()) return nullptr;
    const auto it = payload.find(name);
    if (it == payload.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

std::optional<std::string> expected_address(const ReferenceParse& reference) {
    if (!reference.accepted) return std::nullopt;
    const std::string* url = string_member(reference.value, "url");
    if (url == nullptr) return std::nullopt;
    for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"}) {
        if (url->starts_with(prefix)) return *url;
    }
    return std::nullopt;
}

struct Save {
    std::string name;
    const std::string* b64 = nullptr;  // none: the empty default
};

std::optional<Save> expected_save(const ReferenceParse& reference) {
    if (!reference.accepted) return std::nullopt;
    Save save{std::string(kDefaultName)};
    if (const std::string* name = string_member(reference.value, "name")) save.name = *name;
    save.b64 = string_member(reference.value, "b64");
    return save;
}

std::optional<dorvan::ExportAnnouncement> expected_announcement(const ReferenceParse& reference) {
    if (!reference.accepted) return std::nullopt;
    const std::string* url = string_member(reference.value, "url");
    if (url == nullptr || !url->starts_with("blob:")) return std::nullopt;
    const json& payload = reference.value;
    const auto size = payload.find("size");
    if (size == payload.end() || !size->is_number_unsigned()) return std::nullopt;
    const std::string* name = string_member(payload, "name");
    return dorvan::ExportAnnouncement{
        *url, {name != nullptr ? *name : std::string(kDefaultName), size->get<std::uint64_t>()}};
}

bool same(const std::optional<dorvan::ExportAnnouncement>& a,
          const std::optional<dorvan::ExportAnnouncement>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->address == b->address && a->wanted.name == b->wanted.name &&
                  a->wanted.size == b->wanted.size);
}

// Whether a string the reference read can be compared with the reader's: a lone surrogate
// escape, which the reader takes, stands as U+0000 in the reference's rewritten text.
bool comparable(const std::string& value, const ReferenceParse& reference) {
    return !reference.rewritten || value.find('\0') == std::string::npos;
}

void check_save(std::string_view payload, const std::optional<dorvan::SaveRequest>& request,
                const std::optional<Save>& expected, const ReferenceParse& reference) {
    FUZZ_CHECK(request.has_value() == expected.has_value());
    if (!request) return;
    FUZZ_CHECK(dorvan::is_valid_utf8(request->name));
    if (comparable(expected->name, reference)) {
        FUZZ_CHECK(request->name == expected->name);
    } else {
        // The reader gives no text for a string it cannot unescape.
        FUZZ_CHECK(request->name.empty() || request->name == expected->name);
    }
    const webshell::JsonString& b64 = request->b64;
    if (expected->b64 == nullptr) {
        FUZZ_CHECK(b64.raw.empty() && !b64.escaped);
        return;
    }
    // In place: the string's text between its quotes in the payload, not a copy.
    FUZZ_CHECK(b64.raw.data() > payload.data() &&
               b64.raw.data() + b64.raw.size() < payload.data() + payload.size());
    FUZZ_CHECK(b64.raw.data()[-1] == '"' && b64.raw.data()[b64.raw.size()] == '"');
    FUZZ_CHECK(b64.escaped == (b64.raw.find('\\') != std::string_view::npos));
    const std::string text = b64.escaped ? b64.text() : std::string(b64.raw);
    if (comparable(*expected->b64, reference)) FUZZ_CHECK(text == *expected->b64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    dorvan::fuzz::notes().clear();
    const auto reference = dorvan::fuzz::reference_parse(payload);

    const auto address = dorvan::openable_address(payload);
    if (address) dorvan::fuzz::note("address", *address);
    const auto request = dorvan::read_save_request(payload);
    if (request) dorvan::fuzz::note("name", request->name);
    const auto announcement = dorvan::read_export_announcement(payload);
    if (announcement) {
        dorvan::fuzz::note("export", announcement->address);
        dorvan::fuzz::note("export_name", announcement->wanted.name);
        dorvan::fuzz::note("export_size", std::to_string(announcement->wanted.size));
    }

    check_save(payload, request, expected_save(reference), reference);

    const auto wanted_address = expected_address(reference);
    const auto wanted_export = expected_announcement(reference);
    if (!reference.rewritten) {
        FUZZ_CHECK(address == wanted_address);
        FUZZ_CHECK(same(announcement, wanted_export));
    } else {
        // The reference reads a lone surrogate escape as U+0000, where the readers give no text
        // for the string, and a number beyond a double as 0, which is no size to the readers.
        FUZZ_CHECK(!address || address == wanted_address);
        if (wanted_address && comparable(*wanted_address, reference)) {
            FUZZ_CHECK(address == wanted_address);
        }
        if (announcement) {
            FUZZ_CHECK(wanted_export && announcement->address == wanted_export->address &&
                       announcement->wanted.size == wanted_export->wanted.size);
            FUZZ_CHECK(announcement->wanted.name == wanted_export->wanted.name ||
                       (announcement->wanted.name.empty() &&
                        !comparable(wanted_export->wanted.name, reference)));
        }
    }
    return 0;
}
