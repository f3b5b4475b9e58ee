/*
 * Turns an argument list into one line of JSON text and back. Encoding walks the arguments byte by
 * byte and appends to a single string. Decoding moves a small cursor over the line, taking
 * brackets, commas and strings in turn, and gives up at the first thing that does not fit, so a
 * caller gets the whole list or nothing. Since line feeds are escaped, an encoded list stays on
 * one line of a log.
 */
#include "support/rig/arg_log.hpp"

#include <cstdint>
#include <cstdio>

namespace dorvan::test {
namespace {

// The size of cp decides the length of the sequence: 0x20AC falls in the third branch and becomes
// E2 82 AC. Surrogates and values above 0x10FFFF are not checked for here; string() passes
// neither.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A cursor over text that it views and does not copy, so the text must outlive it. take() leaves a
// character that does not match unread, so another one can be tried. string() does not go back
// after a failure, which must therefore end the decoding.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }
    bool take(char c) {
        skip_space();
        return take_raw(c);
    }
    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }

    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return out;
            // JSON allows no raw control characters in a string. Without the cast, bytes from 0x80
            // up could be negative and be refused too.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto high = hex4();
                    if (!high) return std::nullopt;
                    uint32_t cp = *high;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // take_raw() and not take(), because no white space may stand between the
                        // two halves of a pair.
                        if (!(take_raw('\\') && take_raw('u'))) return std::nullopt;
                        auto low = hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                        // 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return std::nullopt;
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

  private:
    bool take_raw(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<uint32_t> hex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            // Each digit moves the earlier ones up by four bits, so "00e9" ends as 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string encode_arg_line(const std::vector<std::string>& args) {
    std::string out = "[";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ',';
        out += '"';
        for (char c : args[i]) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

std::optional<std::vector<std::string>> decode_arg_line(std::string_view line) {
    Reader reader(line);
    if (!reader.take('[')) return std::nullopt;
    std::vector<std::string> args;
    // An empty array ends here, since the loop needs at least one string. A comma commits to
    // another string, so a trailing comma fails.
    if (!reader.take(']')) {
        do {
            auto arg = reader.string();
            if (!arg) return std::nullopt;
            args.push_back(std::move(*arg));
        } while (reader.take(','));
        if (!reader.take(']')) return std::nullopt;
    }
    if (!reader.at_end()) return std::nullopt;
    return args;
}

}  // namespace dorvan::test
