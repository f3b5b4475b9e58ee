// The address parser and the access decision against GLib's GUri: whenever the parser reads an
// address, GUri reads the same scheme, host, port and userinfo from it; whenever the rules admit
// a caller or a download, GUri sees the service (or the shell's own page) there too.
#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/access_rules.hpp"
#include "fuzz_check.hpp"
#include "webshell/common/access_check.hpp"
#include "webshell/common/url.hpp"

namespace {

constexpr std::string_view kService = "dorvan.localhost";

struct Reference {
    std::string scheme;
    std::string host;  // lower case, IPv6 literals without brackets
    int port = -1;
    bool userinfo = false;
};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

std::optional<Reference> guri_parse(const std::string& text) {
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) return std::nullopt;
    Reference r;
    r.scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    r.host = host ? ascii_lower(host) : "";
    r.port = g_uri_get_port(uri);
    const char* userinfo = g_uri_get_userinfo(uri);
    r.userinfo = userinfo != nullptr && *userinfo != '\0';
    g_uri_unref(uri);
    return r;
}

// GUri's reading of the address. GUri also checks the path, query and fragment, which no
// decision here reads (and which the web view reports as they are, "%zz" included): when it
// refuses the whole address, the scheme and authority alone are asked, cut as RFC 3986 cuts them.
std::optional<Reference> guri_authority(std::string_view text) {
    const std::string whole(text);
    if (auto r = guri_parse(whole)) return r;
    const std::size_t slashes = text.find("://");
    if (slashes == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find_first_of("/?#", slashes + 3);
    return guri_parse(std::string(text.substr(0, end)) + "/");
}

std::string without_brackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

void check_parse(std::string_view text) {
    const std::string whole(text);
    // Only a text without NUL reaches GUri whole.
    if (whole.find('\0') != std::string::npos) return;
    const auto scheme = webshell::url_scheme(text);
    char* peeked = g_uri_parse_scheme(whole.c_str());
    FUZZ_CHECK(scheme.has_value() == (peeked != nullptr));
    if (scheme) FUZZ_CHECK(*scheme == ascii_lower(peeked));
    g_free(peeked);

    const auto url = webshell::parse_url(text);
    if (!url) return;
    dorvan::fuzz::note("host", url->host);
    const auto reference = guri_authority(text);
    FUZZ_CHECK(reference.has_value());
    dorvan::fuzz::note("guri_host", reference->host);
    FUZZ_CHECK(url->scheme == reference->scheme);
    FUZZ_CHECK(without_brackets(url->host) == reference->host);
    FUZZ_CHECK((url->port ? int(*url->port) : -1) == reference->port);
    FUZZ_CHECK(!url->userinfo.empty() == reference->userinfo);
}

bool is_service_host(const std::string& host) {
    if (host == kService) return true;
    const std::string suffix = "." + std::string(kService);
    // A subdomain at any depth, without empty labels.
    if (host.size() <= suffix.size() || !host.ends_with(suffix)) return false;
    return host.front() != '.' && host.find("..") == std::string::npos;
}

// What GUri says of a caller the rules admitted.
void check_admitted(std::string_view address, const webshell::CallerOrigin& caller) {
    const auto reference = guri_authority(address);
    FUZZ_CHECK(reference.has_value());
    FUZZ_CHECK(!reference->userinfo);
    if (std::holds_alternative<webshell::LocalOrigin>(caller)) {
        FUZZ_CHECK(reference->scheme == "dorvan" && reference->host == "localhost" &&
                   reference->port == -1);
    } else {
        FUZZ_CHECK(reference->scheme == "https" && is_service_host(reference->host));
    }
}

const std::vector<webshell::PageAccessRule>& rules() {
    static const auto built =
        dorvan::build_access_rules(dorvan::ServiceOrigin{std::string(kService), std::nullopt})
            .value();
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dorvan::fuzz::notes().clear();
    dorvan::fuzz::note("address", text);
    check_parse(text);
    if (text.find('\0') != std::string_view::npos) return 0;

    const auto caller = webshell::caller_origin(text, "dorvan", "localhost");
    if (webshell::page_call_permitted(rules(), webshell::PageOperation::Emit, "main", caller)) {
        check_admitted(text, caller);
    }
    // A download's address: its own for a web address, the one inside for a blob: address.
    const auto content = webshell::content_origin(text, "dorvan", "localhost");
    if (content && webshell::origin_permitted(rules(), "main", *content)) {
        std::string_view inner = text;
        if (webshell::url_scheme(text) == std::optional<std::string>("blob"))
            inner.remove_prefix(5);
        check_admitted(inner, *content);
    }
    return 0;
}
