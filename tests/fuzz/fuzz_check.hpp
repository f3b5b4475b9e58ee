// What a fuzz target does when one of its properties fails: it says which, with the values the
// target noted, and aborts, so that libFuzzer keeps the input as a reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) ::dorvan::fuzz::fail(#condition, __FILE__, __LINE__); \
    } while (0)

namespace dorvan::fuzz {

// What the failure message shows besides the property: set by a target before its checks.
inline std::string& notes() {
    static std::string text;
    return text;
}

// A value for the notes, with bytes outside printable ASCII as \xNN.
inline void note(std::string_view label, std::string_view value) {
    std::string& out = notes();
    out.append(label).append("=\"");
    for (const unsigned char c : value) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += char(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    out += "\" ";
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
    if (!notes().empty()) std::fprintf(stderr, "with %s\n", notes().c_str());
    std::abort();
}

}  // namespace dorvan::fuzz
