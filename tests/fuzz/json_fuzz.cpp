// The channel's one-pass JSON checker and member finder, held to a strict parser on every input:
// the same texts accepted, the same members found with the same values.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "json_reference.hpp"
#include "webshell/common/json_check.hpp"
#include "webshell/common/json_members.hpp"

namespace {

using nlohmann::json;
using webshell::JsonMember;

// Compares addresses, not characters: a view into the input passes, and a copy of the same bytes
// elsewhere fails.
bool within(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string name_of(const JsonMember& member) {
    return member.name.escaped ? member.name.text() : std::string(member.name.raw);
}

// `reference` must be the parse of this same `text`, with an object as its value, since members
// are matched with its names by position and looked up in its value by name.
void check_members(std::string_view text, const std::vector<JsonMember>& members,
                   const dorvan::fuzz::ReferenceParse& reference) {
    FUZZ_CHECK(members.size() == reference.names.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const JsonMember& member = members[i];
        FUZZ_CHECK(within(member.name.raw, text) && within(member.value, text));
        FUZZ_CHECK(member.name.escaped == (member.name.raw.find('\\') != std::string_view::npos));
        FUZZ_CHECK(member.value_escaped == (member.value.find('\\') != std::string_view::npos));
        // The empty test comes first because front() and back() need at least one character.
        FUZZ_CHECK(!member.value.empty() && !is_space(member.value.front()) &&
                   !is_space(member.value.back()));
        if (reference.rewritten) continue;
        FUZZ_CHECK(name_of(member) == reference.names[i]);
        const json value = json::parse(member.value, nullptr, false);
        FUZZ_CHECK(!value.is_discarded());
        // The last member of a name is the one a parser keeps, and the one the readers take.
        const auto last = webshell::member_value(members, reference.names[i]);
        FUZZ_CHECK(last.has_value());
        // Both views point into `text`, so equal addresses mean the same member. In {"a":1,"a":2}
        // the first member is skipped here, because the reference object holds just the 2 under
        // "a".
        if (last->data() != member.value.data()) continue;
        FUZZ_CHECK(value == reference.value.at(reference.names[i]));
        const auto string = webshell::string_member(members, reference.names[i]);
        FUZZ_CHECK(string.has_value() == value.is_string());
        if (string) FUZZ_CHECK(string->text() == value.get<std::string>());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reference = dorvan::fuzz::reference_parse(text);

    const bool accepted = webshell::valid_json(text);
    FUZZ_CHECK(accepted == reference.accepted);

    std::vector<JsonMember> members;
    FUZZ_CHECK(webshell::valid_json(text, members) == accepted);
    const auto object = webshell::object_members(text);
    // A refused text leaves the reference value null or discarded, and an accepted array or number
    // is no object; in those cases there must be no member list.
    FUZZ_CHECK(object.has_value() == (accepted && reference.value.is_object()));
    if (object) {
        FUZZ_CHECK(object->size() == members.size());
        check_members(text, *object, reference);
    }
    return 0;
}
