#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dorvan::test {

// Paths of the PEM files of a server certificate and its private key.
struct TlsFiles {
    std::string cert_pem;
    std::string key_pem;
};

// Writes DIR/cert.pem and DIR/key.pem: a self-signed EC P-256 certificate, valid for three days,
// that is also its own CA (so a client can trust it as the only anchor) and names every DNS name
// given. Made with the openssl command line tool, spawned without a shell. Nothing on failure
// (no names, a name with characters a host name cannot have, no openssl, unwritable DIR).
std::optional<TlsFiles> make_self_signed_certificate(const std::string& dir,
                                                     const std::vector<std::string>& dns_names);

// The host names the tests reach the service under: the service itself, its subdomains, a
// foreign host and three look-alikes (one of them an IDN), and plain localhost.
const std::vector<std::string>& default_test_host_names();

}  // namespace dorvan::test
