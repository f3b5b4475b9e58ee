/*
 * Checks the text with one cursor, p_, which the parse methods only move forward; the first of
 * them to return false ends the whole check. value() keeps its own stack of open containers and
 * calls key(), string(), number() and word() for the pieces between them. When a member vector is
 * given, key() appends a member with its name and value() fills in that member's value once it is
 * complete. Names and values are views into the caller's text, so that text must outlive them.
 */
#include "webshell/common/json_check.hpp"

#include <cstdint>
#include <vector>

#include "webshell/common/json_scan.hpp"

namespace webshell {
namespace {

class Checker {
  public:
    // members: where the top-level object's members go, or nullptr.
    Checker(std::string_view text, std::vector<JsonMember>* members)
        : p_(reinterpret_cast<const std::uint8_t*>(text.data())),
          end_(p_ + text.size()),
          members_(members) {}

    bool document() {
        skip_space();
        if (!value()) return false;
        skip_space();
        return p_ == end_;
    }

  private:
    // Values nest without recursion, so deep nesting cannot exhaust the stack.
    bool value() {
        std::vector<std::uint8_t> open;  // '[' or '{' of each container we are inside
        // Whether a value begun or completed now is a member of the top-level object.
        auto top_member = [&] { return members_ && open.size() == 1 && open[0] == '{'; };
        // Start of the current top-level member's value, and the escape count there. Nested values
        // leave both alone: in {"a":[1]} they are set at the '[', the 1 is two containers deep,
        // and after the ']' the recorded value is [1].
        const std::uint8_t* value_start = nullptr;
        std::size_t escapes_before = 0;
        for (;;) {
            skip_space();
            if (p_ == end_) return false;
            if (top_member()) {
                value_start = p_;
                escapes_before = escapes_;
            }
            switch (*p_) {
                case '{':
                    ++p_;
                    skip_space();
                    // An empty object is complete at once and is never pushed. Otherwise a key
                    // must follow, which refuses {,}.
                    if (p_ != end_ && *p_ == '}') {
                        ++p_;
                        break;
                    }
                    open.push_back('{');
                    // Runs after the push, so that top_member() already counts this object and the
                    // outermost one records its keys.
                    if (!key(top_member())) return false;
                    continue;
                case '[':
                    ++p_;
                    skip_space();
                    // The one place where ']' may stand instead of a value: after a comma, as in
                    // [1,], it reaches number() and fails.
                    if (p_ != end_ && *p_ == ']') {
                        ++p_;
                        break;
                    }
                    open.push_back('[');
                    continue;
                case '"':
                    if (!string()) return false;
                    break;
                case 't':
                    if (!word("true")) return false;
                    break;
                case 'f':
                    if (!word("false")) return false;
                    break;
                case 'n':
                    if (!word("null")) return false;
                    break;
                default:
                    if (!number()) return false;
                    break;
            }
            // A value is complete: close containers until one wants another member.
            for (;;) {
                if (open.empty()) return true;
                // back() is this value's member, since key() recorded it under the same condition.
                // This must come before the container is popped.
                if (top_member()) {
                    members_->back().value = view(value_start, p_);
                    members_->back().value_escaped = escapes_ != escapes_before;
                }
                skip_space();
                if (p_ == end_) return false;
                const std::uint8_t close = open.back() == '{' ? '}' : ']';
                if (*p_ == ',') {
                    ++p_;
                    // The next key is read here, so the outer loop starts at a value whether it is
                    // inside an object or an array.
                    if (open.back() == '{' && !key(top_member())) return false;
                    break;
                }
                if (*p_ != close) return false;
                ++p_;
                open.pop_back();
            }
        }
    }

    std::string_view view(const std::uint8_t* from, const std::uint8_t* to) const {
        return {reinterpret_cast<const char*>(from), std::size_t(to - from)};
    }

    // A member name and its colon; the name starts a new member when recording.
    bool key(bool record) {
        skip_space();
        if (p_ == end_ || *p_ != '"') return false;
        const std::uint8_t* start = p_;
        const std::size_t escapes_before = escapes_;
        if (!string()) return false;
        if (record) {
            JsonMember member;
            // The name's view leaves out both quotes, and p_ already stands past the closing one.
            member.name = {view(start + 1, p_ - 1), escapes_ != escapes_before};
            members_->push_back(member);
        }
        skip_space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        return true;
    }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // Looks only at the word's own length: in truex the x is left over, and the caller refuses it
    // as neither a comma nor a closing bracket, nor the end.
    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size()) return false;
        for (char c : w) {
            if (*p_++ != static_cast<std::uint8_t>(c)) return false;
        }
        return true;
    }

    static bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
    static bool hex(std::uint8_t c) {
        return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool digits() {
        if (p_ == end_ || !digit(*p_)) return false;
        while (p_ != end_ && digit(*p_)) ++p_;
        return true;
    }

    bool number() {
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        // A leading zero stands alone: in 01 the number ends after the 0, and the caller refuses
        // the 1.
        if (*p_ == '0') {
            ++p_;
        } else if (!digits()) {
            return false;
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            // At least one digit must follow the point, so 1. fails; the exponent has the same
            // rule.
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        return true;
    }

    bool string() {
        ++p_;  // the opening quote
        for (;;) {
            p_ = json_scan::skip_plain_text(p_, end_);
            if (p_ == end_) return false;
            const std::uint8_t c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                // Never reset: comparing the count before and after a stretch tells whether it
                // holds an escape, without a second look at its bytes.
                ++escapes_;
                if (++p_ == end_) return false;
                const std::uint8_t e = *p_++;
                if (e == 'u') {
                    // One length check covers the four reads below.
                    if (end_ - p_ < 4) return false;
                    for (int i = 0; i < 4; ++i) {
                        if (!hex(*p_++)) return false;
                    }
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                           e != 'r' && e != 't') {
                    return false;
                }
                continue;
            }
            // Quotes, control characters and backslashes are dealt with above, so only a byte from
            // 0x80 up gets here.
            if (!utf8_sequence()) return false;
        }
    }

    // One multi-byte UTF-8 sequence: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8_sequence() {
        const std::uint8_t c = *p_;
        int more = 0;
        // Narrowing the second byte is enough for the special cases: E0 80 80 would be overlong
        // and fails as 80 is below A0, while ED A0 80 would be the surrogate U+D800 and fails as
        // A0 is above 9F.
        std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // p_ is still on the lead byte, so more + 1 bytes are needed: with more = 2 and two bytes
        // left, the sequence is cut short.
        if (end_ - p_ <= more) return false;
        ++p_;
        if (*p_ < low || *p_ > high) return false;
        ++p_;
        for (int i = 1; i < more; ++i, ++p_) {
            if (*p_ < 0x80 || *p_ > 0xBF) return false;
        }
        return true;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::vector<JsonMember>* members_;
    std::size_t escapes_ = 0;  // backslash escapes seen so far
};

}  // namespace

bool valid_json(std::string_view text) {
    return Checker(text, nullptr).document();
}

// Appends without clearing, and a failure leaves what was recorded so far: {"a":1,"b":x} returns
// false with a complete and b holding an empty value.
bool valid_json(std::string_view text, std::vector<JsonMember>& members) {
    return Checker(text, &members).document();
}

}  // namespace webshell
