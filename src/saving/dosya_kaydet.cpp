#include "saving/dosya_kaydet.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

#include "config/page_contract.hpp"
#include "saving/base64.hpp"
#include "saving/downloads_folder.hpp"
#include "saving/utf8.hpp"
#include "webshell/common/fd.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

constexpr int kLastNumber = 999;

using Fd = webshell::OwnedFd;

// The code point starting at text[i] of valid UTF-8.
char32_t code_point_at(std::string_view text, std::size_t i) {
    const unsigned char lead = text[i];
    if (lead < 0x80) return lead;
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) value = (value << 6) | (text[i + k] & 0x3F);
    return value;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_continuation_byte(char c) {
    return (c & 0xC0) == 0x80;
}

std::size_t code_point_length(std::string_view text, std::size_t i) {
    std::size_t next = i + 1;
    while (next < text.size() && is_continuation_byte(text[next])) ++next;
    return next - i;
}

std::string_view trim_white_space_end(std::string_view text) {
    while (!text.empty()) {
        std::size_t last = text.size() - 1;
        while (last > 0 && is_continuation_byte(text[last])) --last;
        if (!is_white_space(code_point_at(text, last))) break;
        text.remove_suffix(text.size() - last);
    }
    return text;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty() && is_white_space(code_point_at(text, 0)))
        text.remove_prefix(code_point_length(text, 0));
    return trim_white_space_end(text);
}

// A terminal that lists the folder obeys the controls in a name (an escape sequence), and the
// bidirectional formatting characters make a name show other than it is: "x\u202Etxt.exe"
// reads "xexe.txt".
bool is_control_or_bidi_format(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string with_controls_replaced(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = code_point_length(text, i);
        if (is_control_or_bidi_format(code_point_at(text, i))) {
            out += '-';
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// The longest name of one folder entry the file systems take, in bytes.
constexpr std::size_t kNameMax = 255;

// At most max_bytes of text, cut where a character starts.
std::string_view cut_at_character(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && is_continuation_byte(text[end])) --end;
    return text.substr(0, end);
}

// The same without white space at the cut.
std::string_view cut_to(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    return trim_white_space_end(cut_at_character(text, max_bytes));
}

// The extension is "." and what follows the last dot; none when there is no dot or only a
// leading one (".bashrc").
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// stem + label + extension, with the stem shortened so that it fits in kNameMax bytes. When the
// extension leaves no room for a stem, the whole name is cut and the extension goes. The label
// always stays whole, at the end of what is kept, so numbered variants stay distinct.
std::string fitting_name(std::string_view stem, std::string_view label,
                         std::string_view extension) {
    if (stem.size() + label.size() + extension.size() <= kNameMax)
        return std::string(stem).append(label).append(extension);
    if (label.size() + extension.size() < kNameMax) {
        const std::string_view kept = cut_to(stem, kNameMax - label.size() - extension.size());
        if (!kept.empty()) return std::string(kept).append(label).append(extension);
    }
    const std::string whole = std::string(stem).append(extension);
    return std::string(cut_to(whole, kNameMax - label.size())).append(label);
}

// The final component of folder joined with cleaned, as path components go: "." adds none,
// so it is the folder's own name; nothing when that is a root or "..".
std::optional<std::string> final_component(const std::filesystem::path& folder,
                                           std::string_view cleaned) {
    if (cleaned != ".") return std::string(cleaned);
    std::optional<std::string> last;
    for (const auto& element : folder) {
        const std::string text = element.string();
        if (text.empty() || text == ".") continue;
        last = text;
    }
    if (!last || *last == ".." || *last == "/") return std::nullopt;
    return last;
}

bool is_taken_always(std::string_view cleaned) {
    return cleaned == "." || cleaned == "..";
}

// Write errors and short writes are failures; EINTR is retried.
// The file's content goes in through this; false when writing failed.
using WriteContent = std::function<bool(int fd)>;

// Decodes into the file a piece at a time: the decoded bytes never sit in memory all at once,
// and the one small buffer stays in the cache.
bool write_decoded(int fd, std::string_view b64) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string buffer(base64_decoded_bound(kPiece), '\0');
    Base64Carry carry;
    for (std::size_t at = 0; at < b64.size(); at += kPiece) {
        const std::size_t n = decode_base64_lenient(b64.substr(at, kPiece), carry, buffer.data());
        if (!webshell::write_all(fd, {buffer.data(), n})) return false;
    }
    return true;
}

// Gives the staged data the name: 0 when done, else the errno; EEXIST means taken.
using Place = std::function<int(const std::string& name)>;

// Tries the cleaned name, then its numbered variants, each with a no-replace operation, so a
// name taken by anyone at any time moves on to the next number.
std::optional<std::string> place_first_free(const std::filesystem::path& folder,
                                            std::string_view cleaned, const Place& place) {
    for (int n = 1; n <= kLastNumber; ++n) {
        if (n == 1 && is_taken_always(cleaned)) continue;
        std::string name = n == 1 ? std::string(cleaned) : numbered_name(folder, cleaned, n);
        const int error = place(name);
        if (error == 0) return name;
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

struct Staged {
    bool supported;  // false: try the other way
    std::optional<std::string> name;
};

Staged unsupported() {
    return {false, std::nullopt};
}

Staged finished(std::optional<std::string> name) {
    return {true, std::move(name)};
}

// An O_TMPFILE file has no name until linked, so a failure leaves nothing behind. Linking
// through /proc/self/fd needs no privilege, unlike AT_EMPTY_PATH.
Staged save_anonymous(int dir, const std::filesystem::path& folder, std::string_view cleaned,
                      const WriteContent& write_content) {
    Fd file(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file) return unsupported();
    const std::string proc_path = "/proc/self/fd/" + std::to_string(file.get());
    if (::access(proc_path.c_str(), F_OK) != 0) return unsupported();
    if (!write_content(file.get())) return finished(std::nullopt);
    return finished(place_first_free(folder, cleaned, [&](const std::string& name) {
        return ::linkat(AT_FDCWD, proc_path.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    }));
}

// Removes the hidden temporary entry unless it was given its final name.
class TempEntry {
  public:
    TempEntry(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
    TempEntry(const TempEntry&) = delete;
    TempEntry& operator=(const TempEntry&) = delete;
    ~TempEntry() {
        if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    }
    const std::string& name() const { return name_; }
    void release() { name_.clear(); }

  private:
    int dir_;
    std::string name_;
};

std::string random_temp_name() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string name(kSaveTempPrefix);
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t value = random();
        for (int k = 0; k < 8; ++k) name += kHex[(value >> (4 * k)) & 0xF];
    }
    return name + ".tmp";
}

// Moves a complete temporary entry of the folder to the first free name: with RENAME_NOREPLACE,
// or by a hard link where that flag is not supported (NFS). The entry goes when temp does.
std::optional<std::string> place_temp_entry(int dir, const std::filesystem::path& folder,
                                            std::string_view cleaned, TempEntry& temp) {
    bool rename_works = true;
    return place_first_free(folder, cleaned, [&](const std::string& name) {
        const char* from = temp.name().c_str();
        if (rename_works) {
            if (::renameat2(dir, from, dir, name.c_str(), RENAME_NOREPLACE) == 0) {
                temp.release();
                return 0;
            }
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
            rename_works = false;
        }
        return ::linkat(dir, from, dir, name.c_str(), 0) == 0 ? 0 : errno;
    });
}

// For file systems without O_TMPFILE: a hidden entry created exclusively, moved into place
// with RENAME_NOREPLACE, or hard-linked where that flag is not supported (NFS).
Staged save_named(int dir, const std::filesystem::path& folder, std::string_view cleaned,
                  const WriteContent& write_content) {
    std::optional<TempEntry> temp;
    for (int attempt = 0; attempt < 16 && !temp; ++attempt) {
        std::string name = random_temp_name();
        Fd file(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0666));
        if (!file) {
            if (errno == EEXIST) continue;
            return finished(std::nullopt);
        }
        temp.emplace(dir, std::move(name));
        if (!write_content(file.get()) || !file.close()) return finished(std::nullopt);
    }
    if (!temp) return finished(std::nullopt);
    return finished(place_temp_entry(dir, folder, cleaned, *temp));
}

// What a failed save or naming left in errno, as a user reads it: EEXIST is what the last
// numbered name met.
std::string reason(int error) {
    if (error == EEXIST)
        return "every name up to \" (" + std::to_string(kLastNumber) + ")\" is taken";
    return std::strerror(error);
}

// The folder and sizes only: a file's name and contents are the page's.
void warn_save_failed(const std::filesystem::path& folder, std::size_t b64_size, int error) {
    webshell::log::warning("cannot save a file of about " + std::to_string(b64_size / 4 * 3) +
                           " bytes into " + folder.string() + ": " + reason(error));
}

void warn_naming_failed(const std::filesystem::path& folder, int error) {
    webshell::log::warning("cannot give a finished download its name in " + folder.string() + ": " +
                           reason(error));
}

}  // namespace

std::string clean_file_name(std::string_view wished) {
    std::string name = with_valid_utf8(wished);
    for (char& c : name) {
        if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '-';
    }
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) return std::string(kDefaultFileName);
    // After the trimming, so that a tab or line break at an end goes rather than showing as "-".
    const std::string visible = with_controls_replaced(trimmed);
    if (visible.size() <= kNameMax) return visible;
    const auto [stem, extension] = split_extension(visible);
    std::string fitted = fitting_name(stem, {}, extension);
    // ".." or "." with the white space after them cut off would name a folder, not a file.
    if (fitted == "." || fitted == "..") fitted = cut_at_character(visible, kNameMax);
    return fitted;
}

std::string numbered_name(const std::filesystem::path& folder, std::string_view cleaned, int n) {
    const std::string label = " (" + std::to_string(n) + ")";
    const auto component = final_component(folder, cleaned);
    if (!component || *component == "..") return label;
    const auto [stem, extension] = split_extension(*component);
    return fitting_name(stem, label, extension);
}

std::optional<std::filesystem::path> dosya_kaydet(const std::filesystem::path& folder,
                                                  std::string_view name, std::string_view b64,
                                                  Staging staging) {
    const std::string cleaned = clean_file_name(name);
    // Every step works relative to this descriptor, so all entries land in the one folder
    // even if its path is changed meanwhile. O_PATH: only write and search rights matter.
    const Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        warn_save_failed(folder, b64.size(), errno);
        return std::nullopt;
    }
    const WriteContent content = [b64](int fd) { return write_decoded(fd, b64); };

    Staged staged = unsupported();
    if (staging == Staging::Anonymous) staged = save_anonymous(dir.get(), folder, cleaned, content);
    if (!staged.supported) staged = save_named(dir.get(), folder, cleaned, content);
    if (!staged.name) {
        warn_save_failed(folder, b64.size(), errno);
        return std::nullopt;
    }
    return folder / *staged.name;
}

std::optional<std::filesystem::path> adopt_into_folder(const std::filesystem::path& temp_file,
                                                       std::string_view wished_name, int* error) {
    const std::filesystem::path folder = temp_file.parent_path();
    const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        const int failure = errno;
        ::unlink(temp_file.c_str());
        warn_naming_failed(folder, failure);
        if (error != nullptr) *error = failure;
        return std::nullopt;
    }
    TempEntry temp(dir.get(), temp_file.filename().string());
    auto placed = place_temp_entry(dir.get(), folder, clean_file_name(wished_name), temp);
    if (!placed) {
        const int failure = errno;
        warn_naming_failed(folder, failure);
        if (error != nullptr) *error = failure;
        return std::nullopt;
    }
    return folder / *placed;
}

std::optional<std::filesystem::path> dosya_kaydet(std::string_view name, std::string_view b64) {
    const auto folder = downloads_folder();
    if (!folder) return std::nullopt;
    return dosya_kaydet(*folder, name, b64);
}

}  // namespace dorvan
