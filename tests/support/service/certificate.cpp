/*
 * Makes a throwaway TLS certificate and key by writing an openssl request configuration and
 * running the openssl tool on it. Names are checked first, because they are pasted into that
 * configuration as text. The configuration lives in the target folder only while openssl needs it,
 * and success requires both a clean exit and the two output files.
 */
#include "support/service/certificate.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace dorvan::test {
namespace {

// The 253 limit counts a leading "*." as well. "*.a.test" passes, while "*." alone leaves an empty
// rest and "a.*.test" fails on the star.
bool is_plain_dns_name(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    // A leading "*." is the only place a wildcard may appear; anything else would also let a name
    // smuggle lines into the openssl configuration.
    const std::string rest = name.rfind("*.", 0) == 0 ? name.substr(2) : name;
    // Explicit ASCII ranges keep the result independent of the locale and reject non-ASCII bytes,
    // so an IDN has to be given in its xn-- form.
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
}

// Needs at least one name, since front() is the fallback for the common name; the caller checks
// that.
std::string openssl_config(const std::vector<std::string>& dns_names) {
    // The common name is the first name without a wildcard: {"*.a.test", "a.test"} gives CN =
    // a.test. With wildcards only, the first of them is used.
    const auto common = std::find_if(dns_names.begin(), dns_names.end(),
                                     [](const std::string& n) { return n.rfind("*.", 0) != 0; });
    std::ostringstream out;
    out << "[req]\n"
           "distinguished_name = dn\n"
           "x509_extensions = v3\n"
           "prompt = no\n"
           "[dn]\n"
           "O = Dorvan test service\n"
        << "CN = " << (common != dns_names.end() ? *common : dns_names.front()) << "\n"
        << "[v3]\n"
           // CA:TRUE lets a client use this very certificate as its trust anchor.
           "basicConstraints = critical, CA:TRUE\n"
           "keyUsage = critical, digitalSignature, keyCertSign\n"
           "extendedKeyUsage = serverAuth\n"
           "subjectKeyIdentifier = hash\n"
           "subjectAltName = @alt\n"
           "[alt]\n";
    // Each entry needs its own key, as a repeated key in a section would replace the earlier one.
    // Numbering starts at 1, so two names become DNS.1 and DNS.2.
    for (std::size_t i = 0; i < dns_names.size(); ++i) {
        out << "DNS." << (i + 1) << " = " << dns_names[i] << "\n";
    }
    return out.str();
}

// Blocks until the tool exits. args[0] is the program, looked up in PATH; true means it started
// and exited with status 0.
bool run_openssl(const std::vector<std::string>& args) {
    // The pointers borrow from args, which outlives the synchronous call. GLib wants a
    // null-terminated array of non-const strings, hence the cast and the final nullptr.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    gchar* err_text = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    // The exit status is checked only if the spawn worked, so error is set by one of the two calls
    // at most. Standard error is captured rather than passed through, and shown only on failure.
    bool ok =
        g_spawn_sync(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, &err_text, &wait_status, &error) &&
        g_spawn_check_wait_status(wait_status, &error);
    if (!ok) {
        std::cerr << "make_self_signed_certificate: " << (error ? error->message : "openssl failed")
                  << "\n"
                  << (err_text ? err_text : "");
    }
    // Both calls accept null, so this cleanup serves success and failure alike.
    g_clear_error(&error);
    g_free(err_text);
    return ok;
}

}  // namespace

// Existing cert.pem and key.pem in the folder are the output targets, so use a separate folder for
// each certificate that must be kept.
std::optional<TlsFiles> make_self_signed_certificate(const std::string& dir,
                                                     const std::vector<std::string>& dns_names) {
    // all_of is true for an empty list, so that case needs its own test.
    if (dns_names.empty() || !std::all_of(dns_names.begin(), dns_names.end(), is_plain_dns_name)) {
        return std::nullopt;
    }
    const std::filesystem::path base(dir);
    std::error_code ec;
    // The folder must already exist; it is not created here. The error_code overload turns a file
    // system error into a plain false instead of an exception.
    if (!std::filesystem::is_directory(base, ec)) return std::nullopt;

    const auto config = base / "openssl-req.cnf";
    {
        // This scope closes the file before openssl reads it.
        std::ofstream out(config);
        out << openssl_config(dns_names);
        // Flushing brings out write errors here; a failed open also ends up in this branch, as the
        // stream is already in a failed state.
        if (!out.flush()) return std::nullopt;
    }

    TlsFiles files{(base / "cert.pem").string(), (base / "key.pem").string()};
    // With -nodes the key is written unencrypted, so openssl never asks for a passphrase.
    const bool made =
        run_openssl({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3", "-config",
                     config.string(), "-keyout", files.key_pem, "-out", files.cert_pem});
    // Removed before the result is looked at, so a failed run does not leave it behind. An error
    // from the removal does not change the outcome.
    std::filesystem::remove(config, ec);
    // The result of the run is tested first, because files left by an earlier call would pass the
    // existence checks.
    if (!made || !std::filesystem::is_regular_file(files.cert_pem, ec) ||
        !std::filesystem::is_regular_file(files.key_pem, ec)) {
        return std::nullopt;
    }
    return files;
}

// The list is built once, on the first call, and the reference stays valid until the program ends.
// a.b.dorvan.localhost has its own entry because a wildcard stands for a single label, so
// *.dorvan.localhost does not cover it.
const std::vector<std::string>& default_test_host_names() {
    static const std::vector<std::string> names = {
        "dorvan.localhost",
        "*.dorvan.localhost",
        "a.b.dorvan.localhost",
        "evil.localhost",
        "xdorvan.localhost",
        "dorvan.localhost.evil.localhost",
        "localhost",
        // "dorv\u0430n.localhost", with a Cyrillic a: a look-alike of the service host.
        "xn--dorvn-7ve.localhost",
    };
    return names;
}

}  // namespace dorvan::test
