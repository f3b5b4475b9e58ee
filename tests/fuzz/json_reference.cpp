/*
 * Rewrites a JSON text so that nlohmann's parser can judge it by the reader's rules, then parses
 * it and lists the top-level names. The text is refused or rewritten first, and the parser sees
 * just the result. An accepted object is read a second time through NameCollector, because the
 * parsed value keeps one member per name while the list needs the duplicates too. Both passes read
 * the rewritten text, so names and value agree with each other even where they differ from the
 * input.
 */
#include "json_reference.hpp"

#include <cmath>
#include <cstdlib>

namespace dorvan::fuzz {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape at text[i] (the backslash), or -1.
long escape_at(std::string_view text, std::size_t i) {
    // The length test comes first, so the index may lie past the end, as it can when looking for
    // the second half of a pair.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hex_value(text[k]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, as RFC 8259 has it.
bool is_json_number(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Anything left over refuses the run: 01 stops after the 0, at 1 of 2.
    return i == s.size();
}

// The grammar is tested first so that a malformed run such as 1e999- stays for the parser to
// refuse. strtod gives infinity for 1e999 but not for 1e-999, so a number too small is left alone.
bool out_of_range(const std::string& number) {
    return is_json_number(number) && std::isinf(std::strtod(number.c_str(), nullptr));
}

// The text with lone surrogate escapes as \u0000 and numbers out of range as 0.
std::string rewritten(std::string_view text, bool& changed) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (in_string) {
            if (c == '"') in_string = false;
            if (c != '\\') {
                out += c;
                ++i;
                continue;
            }
            const long unit = escape_at(text, i);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const long next = escape_at(text, i + 6);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    out.append(text.substr(i, 12));
                    i += 12;
                    continue;
                }
            }
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                out += "\\u0000";
                changed = true;
                i += 6;
                continue;
            }
            // Any other escape: both bytes, so that an escaped quote or backslash stays inside.
            out.append(text.substr(i, std::min<std::size_t>(2, text.size() - i)));
            i += 2;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            ++i;
            continue;
        }
        if (!is_number_char(c)) {
            out += c;
            ++i;
            continue;
        }
        // The e of true or false also starts a run, but is no JSON number and is copied unchanged.
        std::size_t end = i;
        while (end < text.size() && is_number_char(text[end])) ++end;
        const std::string run(text.substr(i, end - i));
        if (out_of_range(run)) {
            out += '0';
            changed = true;
        } else {
            out += run;
        }
        i = end;
    }
    return out;
}

// Collects the top-level object's member names.
class NameCollector : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit NameCollector(std::vector<std::string>& names) : names_(names) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        // Arrays count towards the depth too: in {"a":[{"b":1}],"c":2} the b comes at depth 3, so
        // a and c are collected.
        if (depth_ == 1) names_.push_back(name);
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    std::vector<std::string>& names_;
    int depth_ = 0;
};

}  // namespace

ReferenceParse reference_parse(std::string_view text) {
    ReferenceParse result;
    if (text.find('\0') != std::string_view::npos) return result;
    if (text.starts_with("\xEF\xBB\xBF")) return result;
    // The flag is set on a change and never cleared, so it must start out false.
    const std::string strict = rewritten(text, result.rewritten);
    result.value = nlohmann::json::parse(strict, nullptr, false);
    result.accepted = !result.value.is_discarded();
    if (result.accepted && result.value.is_object()) {
        NameCollector collector(result.names);
        nlohmann::json::sax_parse(strict, &collector);
    }
    return result;
}

}  // namespace dorvan::fuzz
