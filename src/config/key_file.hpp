// The text format of GLib's key files ("[group]", "key=value", "# comment"), read and edited
// line by line, so that whatever the program does not know of is written back as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvan {

struct KeyFileLine {
    enum class Kind { Other, Group, Entry };  // Other: a blank line or a comment
    Kind kind = Kind::Other;
    std::string text;   // the line as it was read, without its line end
    std::string name;   // Group: the group's name; Entry: the key
    std::string value;  // Entry: the value, without the blanks before it (GLib keeps those after)
};

struct KeyFile {
    std::vector<KeyFileLine> lines;
};

// Nothing when the text is no key file as GLib reads one: not UTF-8, a NUL byte, an entry
// before the first group, a line that is none of a blank line, a comment ("#"), a group
// ("[name]": not empty, no bracket or control character) and an entry ("key=value": the key not
// empty, without brackets but around a locale at its end, "key[tr]"), or an "Encoding" of the
// first group other than UTF-8. Line ends are "\n" or "\r\n".
std::optional<KeyFile> parse_key_file(std::string_view text);

// The value of the key's last entry in the group, which wins as in GLib (a group may come more
// than once); nothing when there is none.
std::optional<std::string> key_file_value(const KeyFile& file, std::string_view group,
                                          std::string_view key);

// Gives the key this value in the group (a value of one line): every entry of the key there is
// rewritten; without one, an entry goes after the last entry of the group's last section, and
// the group is added at the end when the file has none.
void set_key_file_value(KeyFile& file, std::string_view group, std::string_view key,
                        std::string_view value);

// The text of the file, each line ended by "\n"; it reads back as the same lines.
std::string key_file_text(const KeyFile& file);

}  // namespace dorvan
