// The content rules that keep navigations out of the top document, from page-chosen addresses
// (one per line of the input): nothing exactly when an address holds a byte outside printable
// ASCII; otherwise strict JSON, one blocking rule per address in order, each for top documents
// only, whose url-filter is the address before its fragment spelled literally (every regular
// expression syntax character escaped, nothing else) and a tail that no address changes. Short
// addresses are matched with ECMAScript patterns as well: each rule takes its address as typed,
// with or without a fragment, and no address that differs in one byte before the fragment.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "json_reference.hpp"
#include "webshell/common/content_rules.hpp"

namespace {

using nlohmann::json;

// ECMAScript's SyntaxCharacter: what a pattern character must not be, and the only characters
// an identity escape may name without changing meaning (an escaped letter is a class or an
// assertion).
bool is_syntax_character(char c) {
    return std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos;
}

bool is_printable_ascii(std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string_view before_fragment(std::string_view address) {
    return address.substr(0, address.find('#'));
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

// The literal text a leading "^"-anchored run of pattern characters and identity escapes spells,
// and the rest of the pattern from the first character that is neither.
struct Literal {
    std::string text;
    std::string tail;
};
std::optional<Literal> read_literal(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '^') return std::nullopt;
    Literal literal;
    std::size_t i = 1;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 == pattern.size() || !is_syntax_character(pattern[i + 1])) {
                return std::nullopt;
            }
            literal.text += pattern[i + 1];
            i += 2;
        } else if (!is_syntax_character(c)) {
            literal.text += c;
            ++i;
        } else {
            break;
        }
    }
    literal.tail = pattern.substr(i);
    return literal;
}

// The same tail for every rule of every input: the part no address may shape.
void check_tail(const std::string& tail) {
    static const std::string first = tail;
    FUZZ_CHECK(tail == first);
}

std::string check_rule(const json& rule) {
    FUZZ_CHECK(rule.is_object() && rule.size() == 2);
    const json& action = rule.value("action", json());
    FUZZ_CHECK(action == json({{"type", "block"}}));
    const json& trigger = rule.value("trigger", json());
    FUZZ_CHECK(trigger.is_object() && trigger.size() == 4);
    FUZZ_CHECK(trigger.value("resource-type", json()) == json::array({"document"}));
    FUZZ_CHECK(trigger.value("load-context", json()) == json::array({"top-frame"}));
    FUZZ_CHECK(trigger.value("url-filter-is-case-sensitive", json()) == json(true));
    const json& filter = trigger.value("url-filter", json());
    FUZZ_CHECK(filter.is_string());
    return filter.get<std::string>();
}

// Bytes that stand in for another at a position, all printable: the other case, a neighbour,
// the fragment's start and the pattern's wildcard.
std::string replacements(char c) {
    std::string out;
    for (const char r : {char(c ^ 0x20), char(c ^ 0x01), '#', '.'}) {
        if (r != c && is_printable_ascii(std::string_view(&r, 1))) out += r;
    }
    return out;
}

// Matching is std::regex's backtracking: short addresses, few of them, and each byte changed in
// the first one only.
constexpr std::size_t kMatchedAddresses = 4;
constexpr std::size_t kMatchedLength = 48;

void check_matching(const std::string& pattern, const std::string& address,
                    const std::vector<std::string>& others, bool each_byte) {
    const std::regex re(pattern, std::regex::ECMAScript);
    // The engine searches. A whole match answers the same once the anchors have shown they hold
    // (the longer, shorter and prefixed addresses), at a fraction of std::regex's cost.
    const auto expect = [&](const std::string& candidate, bool blocked, const char* what,
                            bool whole = false) {
        const bool found =
            whole ? std::regex_match(candidate, re) : std::regex_search(candidate, re);
        if (found == blocked) return;
        dorvan::fuzz::note("pattern", pattern);
        dorvan::fuzz::note("candidate", candidate);
        dorvan::fuzz::fail(what, __FILE__, __LINE__);
    };
    const std::string base(before_fragment(address));
    expect(address, true, "the address as typed is blocked");
    expect(base, true, "the address without its fragment is blocked");
    expect(base + "#", true, "the address with an empty fragment is blocked");
    expect(base + "#" + base + "?#", true, "the address with another fragment is blocked");

    expect(base + "x", false, "a longer address is not blocked");
    expect("x" + base, false, "an address that ends with this one is not blocked");
    expect(base + "\n", false, "an address with a line break after it is not blocked");
    if (!base.empty()) {
        expect(base.substr(0, base.size() - 1), false, "a shorter address is not blocked");
    }
    for (std::size_t i = 0; each_byte && i < base.size(); ++i) {
        for (const char r : replacements(base[i])) {
            std::string changed = base;
            changed[i] = r;
            expect(changed, false, "an address with one byte changed is not blocked", true);
        }
    }
    for (const auto& other : others) {
        if (other.size() > kMatchedLength || !is_printable_ascii(other)) continue;
        expect(other, before_fragment(other) == base,
               "another address is blocked exactly when it differs only in its fragment");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> addresses = split_lines(input);
    dorvan::fuzz::notes().clear();
    dorvan::fuzz::note("input", input);

    const auto rules = webshell::top_document_block_rules(addresses);
    bool nameable = true;
    for (const auto& address : addresses) nameable = nameable && is_printable_ascii(address);
    FUZZ_CHECK(rules.has_value() == nameable);
    if (!rules) return 0;

    const auto reference = dorvan::fuzz::reference_parse(*rules);
    FUZZ_CHECK(reference.accepted && !reference.rewritten);
    FUZZ_CHECK(reference.value.is_array() && reference.value.size() == addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string pattern = check_rule(reference.value[i]);
        const auto literal = read_literal(pattern);
        FUZZ_CHECK(literal.has_value());
        FUZZ_CHECK(literal->text == before_fragment(addresses[i]));
        check_tail(literal->tail);
        if (i < kMatchedAddresses && addresses[i].size() <= kMatchedLength) {
            check_matching(pattern, addresses[i], addresses, i == 0);
        }
    }
    return 0;
}
