// The strict parser the channel's JSON reader is held to, with the three places where the
// reader differs from it on purpose written into the text first.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace dorvan::fuzz {

struct ReferenceParse {
    bool accepted = false;
    nlohmann::json value;
    // The top-level object's member names in order, duplicates included.
    std::vector<std::string> names;
    // The text was rewritten (a lone surrogate escape or a number out of range), so values
    // cannot be compared one to one.
    bool rewritten = false;
};

// nlohmann's parser, where:
// - a NUL byte refuses the text (nlohmann takes NUL as the end of its input, RFC 8259 does not);
// - a byte-order mark refuses it (the reader refuses one: JSON.stringify never writes it, and
//   the RFC lets a parser refuse it);
// - an escape of a lone surrogate (\uD800 to \uDFFF outside a pair) counts as \u0000: the reader
//   takes them as JSON.stringify writes them, nlohmann refuses them;
// - a number beyond the range of a double counts as 0: the grammar allows it and the reader
//   takes it (the tray's counts rely on that), nlohmann refuses it.
ReferenceParse reference_parse(std::string_view text);

}  // namespace dorvan::fuzz
