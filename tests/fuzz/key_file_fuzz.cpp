// The settings file's reader against GLib's GKeyFile: every text the reader takes GLib reads as
// a key file too, with the same value for every entry; and setting one of the settings' keys
// leaves a file that both read with that value and every other entry unchanged.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "config/key_file.hpp"
#include "config/settings.hpp"
#include "fuzz_check.hpp"

namespace {

using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// Every group and key the reader saw, with the value that wins.
Entries entries_of(const dorvan::KeyFile& file) {
    Entries entries;
    std::string group;
    for (const auto& line : file.lines) {
        if (line.kind == dorvan::KeyFileLine::Kind::Group) group = line.name;
        if (line.kind == dorvan::KeyFileLine::Kind::Entry) entries[{group, line.name}] = line.value;
    }
    return entries;
}

struct GlibKeyFile {
    GKeyFile* file = g_key_file_new();
    ~GlibKeyFile() { g_key_file_free(file); }
    bool load(const std::string& text) {
        return g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE,
                                         nullptr) != 0;
    }
    // The value as the file holds it, escapes and all.
    std::optional<std::string> value(const std::string& group, const std::string& key) const {
        gchar* raw = g_key_file_get_value(file, group.c_str(), key.c_str(), nullptr);
        if (raw == nullptr) return std::nullopt;
        std::string value(raw);
        g_free(raw);
        return value;
    }
};

// GLib and the reader agree on every entry the reader saw.
void check_agreement(const std::string& text, const Entries& entries) {
    GlibKeyFile glib;
    FUZZ_CHECK(glib.load(text));
    for (const auto& [where, value] : entries) {
        // GLib looks a key with a locale ("Name[tr]") up only through its locale readers.
        if (where.second.find('[') != std::string::npos) continue;
        dorvan::fuzz::note("group", where.first);
        dorvan::fuzz::note("key", where.second);
        FUZZ_CHECK(glib.value(where.first, where.second) == value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto key =
        provider.PickValueInArray({dorvan::SettingKey::StartAtLogin,
                                   dorvan::SettingKey::ColorScheme, dorvan::SettingKey::ZoomLevel});
    dorvan::Settings settings;
    settings.start_at_login = provider.ConsumeBool();
    settings.color_scheme = provider.PickValueInArray(
        {dorvan::ColorScheme::System, dorvan::ColorScheme::Light, dorvan::ColorScheme::Dark});
    settings.zoom_level = provider.ConsumeFloatingPointInRange(0.01, 10.0);
    const std::string text = provider.ConsumeRemainingBytesAsString();
    dorvan::fuzz::notes().clear();
    dorvan::fuzz::note("text", text);

    auto file = dorvan::parse_key_file(text);
    if (!file) return 0;
    const Entries before = entries_of(*file);
    check_agreement(text, before);
    // The text comes back as it was, but for its line ends.
    auto again = dorvan::parse_key_file(dorvan::key_file_text(*file));
    FUZZ_CHECK(again && entries_of(*again) == before);

    dorvan::put_setting(*file, key, settings);
    const std::string written = dorvan::key_file_text(*file);
    dorvan::fuzz::note("written", written);
    auto read = dorvan::parse_key_file(written);
    FUZZ_CHECK(read);
    // The key has the value set, in every entry of it; everything else is as it was.
    const dorvan::Settings got = dorvan::settings_from(*read).settings;
    switch (key) {
        case dorvan::SettingKey::StartAtLogin:
            FUZZ_CHECK(got.start_at_login == settings.start_at_login);
            break;
        case dorvan::SettingKey::ColorScheme:
            FUZZ_CHECK(got.color_scheme == settings.color_scheme);
            break;
        case dorvan::SettingKey::ZoomLevel:
            FUZZ_CHECK(got.zoom_level == settings.zoom_level);
            break;
    }
    Entries expected = before;
    const std::pair<std::string, std::string> changed{std::string(dorvan::kSettingsGroup),
                                                      std::string(dorvan::key_name(key))};
    expected[changed] = entries_of(*read)[changed];
    FUZZ_CHECK(entries_of(*read) == expected);
    check_agreement(written, expected);
    return 0;
}
