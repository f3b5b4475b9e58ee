// What every test of a backend test binary shares: one private desktop (display, window manager,
// session bus, HOME), GTK initialised on it, the test certificate and one web context that
// trusts it and serves the shell's own scheme.
#pragma once

#include <map>
#include <string>

#include "support/rig/desktop.hpp"
#include "support/service/certificate.hpp"
#include "webshell/app_context.hpp"
#include "webshell/gtk/view/web_context.hpp"

namespace dorvan::test {

inline constexpr const char* kOwnScheme = "dorvan";

const Desktop& backend_desktop();
const TlsFiles& backend_certificate();
webshell::gtk::WebContext& backend_web_context();
// What the shell's own scheme serves: path -> page; "/index.html" answers any other path.
// Tests may change it; the context reads it at each request.
std::map<std::string, webshell::EmbeddedAsset>& own_scheme_pages();

}  // namespace dorvan::test
