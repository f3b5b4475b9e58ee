/*
 * Builds the texts of the page channel for one run: random names are drawn first, then put in
 * place of the placeholders in both compiled-in scripts. Both scripts go through the same
 * substitution, so the names they share agree.
 */
#include "webshell/gtk/view/page_channel_scripts.hpp"

#include <random>

namespace webshell::gtk {
namespace {

// Four words of eight hex digits each give 32 characters, lowest digit first: 0x1a becomes
// "a1000000".
std::string random_token() {
    std::random_device device;
    std::string out;
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        const auto word = device();
        for (int shift = 0; shift < 32; shift += 4) out += kHex[(word >> shift) & 0xf];
    }
    return out;
}

// The search resumes behind the inserted value, so a value that contains the key is not filled
// again. The key must not be empty, as that matches everywhere.
std::string fill(std::string_view text, std::string_view key, const std::string& value) {
    std::string out(text);
    for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
        out.replace(at, key.size(), value);
    }
    return out;
}

// A JavaScript identifier from the prefix: its letters and digits, hyphens dropped.
std::string identifier_part(std::string_view prefix) {
    std::string out;
    for (char c : prefix) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

}  // namespace

PageChannelScripts make_page_channel_scripts(const ShellNames& names) {
    const std::string token = random_token();
    const std::string& prefix = names.relay_prefix;
    PageChannelScripts scripts;
    // A draw of its own: the token in the event names tells nothing of the world's name.
    scripts.world = prefix + "-relay-" + random_token();
    scripts.handler = "shell";
    const std::string deliver = "__" + identifier_part(prefix) + "RelayDeliver";
    // Only generated hex and the program's fixed names go into the script text, never anything
    // of a page.
    auto named = [&](std::string_view text) {
        std::string out = fill(text, "@CALL@", prefix + "-" + token + "-call");
        out = fill(out, "@REPLY@", prefix + "-" + token + "-reply");
        out = fill(out, "@EVENT@", prefix + "-" + token + "-event");
        out = fill(out, "@GLOBAL@", names.page_global);
        out = fill(out, "@DELIVER@", deliver);
        return fill(out, "@HANDLER@", scripts.handler);
    };
    scripts.interface_script = named(page_interface_script());
    scripts.relay_script = named(page_relay_script());
    // Calls the function named for @DELIVER@; "my-app" gives __myappRelayDeliver.
    scripts.deliver_body = "return " + deliver + "(doc, events);";
    return scripts;
}

}  // namespace webshell::gtk
