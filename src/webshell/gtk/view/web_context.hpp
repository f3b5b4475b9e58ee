// The web context shared by every web view: persistent website data, the shell's own scheme,
// and (test builds) an extra trusted certificate.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "webshell/app_context.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/view/hidden_memory.hpp"
#include "webshell/gtk/view/spell_checking.hpp"
#include "webshell/result.hpp"

namespace webshell::gtk {

// The shell's own origin is <own scheme>://localhost/.
inline constexpr const char* kShellHost = "localhost";

struct WebContextOptions {
    std::string application_id;  // folder name under the XDG data and cache folders
    std::string own_scheme;      // the scheme of the shell's own origin
    bool private_browsing = false;
    std::string trusted_certificate_file;                          // empty: the system's trust only
    const std::map<std::string, EmbeddedAsset>* assets = nullptr;  // outlives the context
    std::vector<std::string> spelling_languages;                   // none: no spell checking
    std::string web_process_extensions;  // the folder WebKit loads them from; empty: none
};

// Where the program's web process extension is installed, relative to the program (the build
// tree has the same layout); empty when it is not there.
std::string installed_web_process_extensions();

class WebContext {
  public:
    static Result<std::unique_ptr<WebContext>> create(const WebContextOptions& options);
    WebKitWebContext* get() const { return context_.get(); }
    // The extra trusted certificate, or null.
    GTlsCertificate* trusted_certificate() const { return trusted_.get(); }
    // <own scheme>://localhost/, where the waiting page is served.
    const std::string& own_page_address() const { return own_page_address_; }
    // Spell checking, whose dictionaries load when a view's text field is first used.
    DeferredSpellChecking& spelling() const { return *spelling_; }
    // What is given back while every window is hidden.
    HiddenMemory& hidden_memory() const { return *hidden_memory_; }

  private:
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<GTlsCertificate> trusted_;
    std::string own_page_address_;
    std::unique_ptr<DeferredSpellChecking> spelling_;
    std::unique_ptr<HiddenMemory> hidden_memory_;
};

}  // namespace webshell::gtk
