/*
 * Splits key-file text into lines, looks up and edits entries, and joins the lines again.
 * `parse_key_file` cuts the text at line feeds and lets `parse_line` sort each piece; one bad line
 * refuses the whole text. A line keeps its raw text beside the parsed name and value:
 * `key_file_value` reads the parsed fields, `key_file_text` writes just the raw text, so
 * `set_key_file_value` must keep both in step. Entries don't record their group, which follows
 * from the nearest header above, so line order matters.
 */
#include "config/key_file.hpp"

#include <algorithm>
#include <cctype>

#include "webshell/common/utf8_sequence.hpp"

namespace dorvan {
namespace {

// GLib's g_ascii_isspace, which leaves out the vertical tab.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string_view without_leading_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view without_trailing_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool is_utf8_without_nul(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t consumed = 0;
        // NUL is tested on its own because it is a valid one-byte UTF-8 character.
        if (text[i] == '\0' || webshell::utf8_sequence_at(text, i, consumed) == 0) return false;
        i += consumed;
    }
    return true;
}

bool is_group_name(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        // Where `char` is signed, the bytes of non-ASCII letters are negative and would look like
        // control characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        return c == '[' || c == ']' || u < 0x20 || u == 0x7F;
    });
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A key as GLib takes it: not empty, no bracket but around a locale at its end ("Name[tr]"), no
// blank at either end.
bool is_key_name(std::string_view key) {
    const std::size_t bracket = key.find_first_of("[]");
    // Without a bracket, `bracket` is npos and the base is the whole key.
    const std::string_view base = key.substr(0, bracket);
    if (base.empty() || base.front() == ' ' || base.back() == ' ') return false;
    if (bracket == std::string_view::npos) return true;
    std::string_view locale = key.substr(bracket);
    // A lone "[" fails here, so at least two characters remain for the `substr` below. "Name[]"
    // passes, as `all_of` is true for an empty locale.
    if (!locale.starts_with('[') || !locale.ends_with(']')) return false;
    locale = locale.substr(1, locale.size() - 2);
    return std::all_of(locale.begin(), locale.end(), [](char c) {
        return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == '@';
    });
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // `tolower` is undefined for negative values other than EOF, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// One line, its line end gone; nothing when it is none of the four kinds.
std::optional<KeyFileLine> parse_line(std::string_view text) {
    KeyFileLine line;
    // The raw text is stored before trimming, so indentation survives a rewrite of the file.
    line.text = std::string(text);
    const std::string_view content = without_leading_blanks(text);
    if (content.empty() || content.front() == '#') return line;
    if (content.front() == '[') {
        // Only spaces and tabs may follow the group's "]".
        const std::size_t close = content.find(']');
        if (close == std::string_view::npos ||
            content.find_first_not_of(" \t", close + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        // For "[Main]", `close` is 5 and the name is the 4 characters from index 1.
        const std::string_view name = content.substr(1, close - 1);
        if (!is_group_name(name)) return std::nullopt;
        line.kind = KeyFileLine::Kind::Group;
        line.name = std::string(name);
        return line;
    }
    // The first "=" splits the line: "a = b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = without_trailing_blanks(content.substr(0, equals));
    if (!is_key_name(key)) return std::nullopt;
    line.kind = KeyFileLine::Kind::Entry;
    line.name = std::string(key);
    line.value = std::string(without_leading_blanks(content.substr(equals + 1)));
    return line;
}

std::string entry_text(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(value);
}

}  // namespace

std::optional<KeyFile> parse_key_file(std::string_view text) {
    if (!is_utf8_without_nul(text)) return std::nullopt;
    KeyFile file;
    std::optional<std::string> first_group;
    std::string current_group;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // The npos case needs its own branch: npos + 1 wraps to 0, nothing would be removed and
        // the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A "\r" at the end of a last line without a line feed belongs to that line and stays.
        if (end != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);
        auto line = parse_line(raw);
        if (!line) return std::nullopt;
        if (line->kind == KeyFileLine::Kind::Group && !first_group) first_group = line->name;
        if (line->kind == KeyFileLine::Kind::Entry) {
            if (!first_group) return std::nullopt;
            // GLib refuses an encoding other than UTF-8 named in the first group.
            if (line->name == "Encoding" && current_group == *first_group &&
                !equals_ignoring_ascii_case(line->value, "UTF-8")) {
                return std::nullopt;
            }
        }
        // Must come before the push below, which moves the line's strings away.
        if (line->kind == KeyFileLine::Kind::Group) current_group = line->name;
        file.lines.push_back(std::move(*line));
    }
    return file;
}

std::optional<std::string> key_file_value(const KeyFile& file, std::string_view group,
                                          std::string_view key) {
    std::optional<std::string> found;
    bool in_group = false;
    for (const KeyFileLine& line : file.lines) {
        // Each header switches this on or off, so repeated sections of the group are all searched.
        if (line.kind == KeyFileLine::Kind::Group) in_group = line.name == group;
        if (in_group && line.kind == KeyFileLine::Kind::Entry && line.name == key) {
            found = line.value;
        }
    }
    return found;
}

void set_key_file_value(KeyFile& file, std::string_view group, std::string_view key,
                        std::string_view value) {
    bool in_group = false;
    bool rewritten = false;
    // Where a new entry goes: after the last entry, or the header, of the group's last section.
    std::optional<std::size_t> insert_at;
    // For the lines "[a]", "x=1", "" and "[b]", a new key of group a gets `insert_at` 1 at the
    // header and 2 at the entry. It thus lands before the blank line that separates the groups.
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        KeyFileLine& line = file.lines[i];
        if (line.kind == KeyFileLine::Kind::Group) {
            in_group = line.name == group;
            if (in_group) insert_at = i + 1;
        }
        if (!in_group || line.kind != KeyFileLine::Kind::Entry) continue;
        insert_at = i + 1;
        if (line.name == key) {
            line.value = std::string(value);
            // The line is written anew as "key=value", so blanks around the old "=" are dropped.
            line.text = entry_text(key, value);
            rewritten = true;
        }
    }
    if (rewritten) return;
    KeyFileLine entry{KeyFileLine::Kind::Entry, entry_text(key, value), std::string(key),
                      std::string(value)};
    if (insert_at) {
        file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(*insert_at),
                          std::move(entry));
        return;
    }
    // A blank line separates the new group from what precedes it, unless the file is empty or
    // already ends in a blank line.
    if (!file.lines.empty() && !without_leading_blanks(file.lines.back().text).empty()) {
        file.lines.push_back(KeyFileLine{});
    }
    file.lines.push_back(KeyFileLine{
        KeyFileLine::Kind::Group, "[" + std::string(group) + "]", std::string(group), {}});
    file.lines.push_back(std::move(entry));
}

std::string key_file_text(const KeyFile& file) {
    std::string text;
    for (const KeyFileLine& line : file.lines) {
        text += line.text;
        // A line of its own ending in "\r" (the file's last, without a line feed) keeps it: a
        // reader takes one "\r" before the line feed as part of the line end.
        if (line.text.ends_with('\r')) text += '\r';
        // A last line read without a line feed gains one here; a file with no lines gives an empty
        // text.
        text += '\n';
    }
    return text;
}

}  // namespace dorvan
