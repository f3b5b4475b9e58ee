/*
 * Builds the WebKit context step by step: the website data manager comes first because the context
 * takes it at construction, then the shell's scheme, the helpers that work on the context, the
 * extension folder and last the extra certificate. Only an unreadable certificate file makes
 * create fail. Afterwards WebKit calls serve_shell_scheme for each request to the shell's scheme,
 * and it answers from the asset map in memory.
 */
#include "webshell/gtk/view/web_context.hpp"

#include <string_view>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// This finishes the request, so a caller must return straight after and not answer it again.
void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// The shell's own origin serves only the embedded page; any path falls back to it.
void serve_shell_scheme(WebKitURISchemeRequest* request, gpointer data) {
    const auto* assets = static_cast<const std::map<std::string, EmbeddedAsset>*>(data);
    GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    // An address that does not parse leaves uri null and counts as a foreign host. The host is
    // tested for null before the view is built, and compared by content, exactly.
    const bool own_host = uri && g_uri_get_host(uri.get()) != nullptr &&
                          std::string_view(g_uri_get_host(uri.get())) == kShellHost;
    if (!own_host || assets == nullptr) {
        log::debug("the shell's own scheme serves only its own host; refused another");
        finish_with_error(request, "no such page");
        return;
    }
    auto asset = assets->find(webkit_uri_scheme_request_get_path(request));
    // Keys start with a slash, as the request's path does. A path with no asset, such as
    // "/settings", gets the index page with status 200, not an error.
    if (asset == assets->end()) asset = assets->find("/index.html");
    if (asset == assets->end()) {
        finish_with_error(request, "no such page");
        return;
    }
    const std::string& bytes = asset->second.bytes;
    // The stream gets its own copy, which it releases with g_free, so reading it does not depend
    // on the map's string.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        g_memdup2(bytes.data(), bytes.size()), static_cast<gssize>(bytes.size()), g_free));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), asset->second.mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Accepts the certificate for every host it names itself (wildcards cannot be listed ahead).
void trust_for_named_hosts(WebKitWebContext* context, GTlsCertificate* certificate) {
    GPtrArray* raw_names = nullptr;
    // g_object_get hands over a reference to the array, which names releases on every return. It
    // is null when the certificate lists no DNS names, and then no host is allowed.
    g_object_get(certificate, "dns-names", &raw_names, nullptr);
    const GPtrArrayPtr names(raw_names);
    if (!names) return;
    for (guint i = 0; i < names->len; ++i) {
        auto* bytes = static_cast<GBytes*>(g_ptr_array_index(names.get(), i));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // The bytes carry a length and need no terminating zero, so the copy is what makes c_str()
        // usable below.
        std::string name(data, size);
        // "app.local" is allowed, "*.local" is skipped: WebKit takes the exception for one exact
        // host.
        if (name.empty() || name.find('*') != std::string::npos) continue;
        webkit_web_context_allow_tls_certificate_for_host(context, certificate, name.c_str());
    }
}

}  // namespace

std::string installed_web_process_extensions() {
    // The link names the running binary itself, so the result does not depend on the working
    // directory or on how the program was called.
    GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
    if (!program) return {};
    GCharPtr folder(g_path_get_dirname(program.get()));
    GCharPtr extensions(g_build_filename(folder.get(), DORVAN_WEB_PROCESS_EXTENSIONS, nullptr));
    if (!g_file_test(extensions.get(), G_FILE_TEST_IS_DIR)) {
        log::debug(std::string("no web process extension at ") + extensions.get() +
                   ": hidden windows keep their web processes' free heap");
        return {};
    }
    return extensions.get();
}

Result<std::unique_ptr<WebContext>> WebContext::create(const WebContextOptions& options) {
    auto result = std::unique_ptr<WebContext>(new WebContext());
    GObjectPtr<WebKitWebsiteDataManager> data;
    if (options.private_browsing) {
        // An ephemeral manager keeps website data in memory, so no folders are named and no cookie
        // file is set up.
        data.reset(webkit_website_data_manager_new_ephemeral());
    } else {
        GCharPtr data_dir(
            g_build_filename(g_get_user_data_dir(), options.application_id.c_str(), nullptr));
        GCharPtr cache_dir(
            g_build_filename(g_get_user_cache_dir(), options.application_id.c_str(), nullptr));
        data.reset(webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                                   "base-cache-directory", cache_dir.get(),
                                                   nullptr));
        // Without this, cookies live only as long as the process.
        GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(data.get()), cookies.get(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    result->context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    WebKitWebContext* context = result->context_.get();

    // The map is passed as a bare pointer with no destroy function: the context never frees it,
    // and the handler only reads it. The cast is there just because user data is not const. With
    // null assets every request is refused.
    webkit_web_context_register_uri_scheme(
        context, options.own_scheme.c_str(), serve_shell_scheme,
        const_cast<std::map<std::string, EmbeddedAsset>*>(options.assets), nullptr);
    // Lets a secure page include content of this scheme without it counting as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), options.own_scheme.c_str());
    result->own_page_address_ = options.own_scheme + "://" + kShellHost + "/";
    // Both helpers are given the context; as members declared after context_, they are destroyed
    // before it is released.
    result->spelling_ =
        std::make_unique<DeferredSpellChecking>(context, options.spelling_languages);
    result->hidden_memory_ = std::make_unique<HiddenMemory>(context);
    if (!options.web_process_extensions.empty()) {
        // WebKit uses the folder when it starts a web process, so it has to be set before a view
        // loads anything.
        webkit_web_context_set_web_extensions_directory(context,
                                                        options.web_process_extensions.c_str());
    }

    if (!options.trusted_certificate_file.empty()) {
        GErrorPtr error;
        GTlsCertificate* certificate =
            g_tls_certificate_new_from_file(options.trusted_certificate_file.c_str(), into(error));
        if (certificate == nullptr) {
            // Returning here destroys result and the context with it, so the caller never gets a
            // half-built one.
            return Error{"cannot read certificate " + options.trusted_certificate_file + ": " +
                         message_of(error)};
        }
        // Takes over the reference the loader returned. A certificate that names no hosts is still
        // kept for trusted_certificate(), though the next call then allows it nowhere.
        result->trusted_.reset(certificate);
        trust_for_named_hosts(context, certificate);
    }
    return result;
}

}  // namespace webshell::gtk
