// The reader of the user's user-dirs.dirs: for any text and HOME, the folder it names is valid
// UTF-8, without NUL or a trailing slash, and absolute when HOME is; and the Downloads folder
// made from such a file is never HOME itself.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz_check.hpp"
#include "saving/downloads_folder.hpp"
#include "saving/utf8.hpp"

namespace {

namespace fs = std::filesystem;

// A real HOME with a config folder, made once per run of the fuzzer and removed at its end.
struct TemporaryHome {
    fs::path path;
    TemporaryHome() {
        std::string pattern = (fs::temp_directory_path() / "user-dirs-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        path = pattern;
        fs::create_directories(path / ".config");
    }
    ~TemporaryHome() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& home() {
    static const TemporaryHome made;
    return made.path;
}

std::string normal(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string any_home = provider.ConsumeRandomLengthString(64);
    const std::string text = provider.ConsumeRemainingBytesAsString();

    // The text in a buffer of its own size, so that a read past its end is caught.
    const auto named = dorvan::download_dir_in_user_dirs(text, any_home);
    if (named) {
        FUZZ_CHECK(!named->empty() && dorvan::is_valid_utf8(*named));
        FUZZ_CHECK(named->find('\0') == std::string::npos);
        FUZZ_CHECK(*named == "/" || named->back() != '/');
        if (any_home.starts_with('/')) FUZZ_CHECK(named->front() == '/');
    }

    // The whole way, through a file, with a HOME that exists.
    const std::string real_home = home().string();
    std::ofstream(home() / ".config" / "user-dirs.dirs", std::ios::binary | std::ios::trunc)
        << text;
    const auto folder =
        dorvan::downloads_folder([&](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "HOME") return real_home;
            return std::nullopt;
        });
    FUZZ_CHECK(folder.has_value());
    FUZZ_CHECK(normal(*folder) != normal(real_home));
    std::error_code error;
    FUZZ_CHECK(!fs::equivalent(*folder, real_home, error));
    return 0;
}
