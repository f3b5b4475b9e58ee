#include "config/local_page.hpp"

#include <nlohmann/json.hpp>

namespace dorvan {

std::string local_page_html(const ServiceOrigin& service) {
    // Addresses go in as JSON string literals so that no host text can change the script.
    const std::string health = nlohmann::json(service.health_address()).dump();
    const std::string start = nlohmann::json(service.start_address()).dump();
    // "no-cors": any answer, also one without CORS headers, proves the service is reachable.
    // Its own colours in both looks: the window's background before a page paints is the same
    // dark (gtk/view/theme_variant).
    return "<!doctype html><html lang=\"tr\"><head><meta charset=\"utf-8\"><title>Dorvan</title>"
           "<meta name=\"color-scheme\" content=\"light dark\"><style>"
           "body{background:#FFFFFF;color:#514F4D}"
           "@media (prefers-color-scheme: dark){body{background:#1E1E1E;color:#E3E1DE}}</style>"
           "</head><body style=\"font-family:-apple-system;display:flex;align-items:center;"
           "justify-content:center;height:100vh;margin:0\">"
           "<div style=\"text-align:center\"><h2>Dorvan</h2>"
           "<p>Bağlantı bekleniyor... İnternet gelince uygulama kendini yükler.</p>"
           "<script>setInterval(function(){fetch(" +
           health + ",{mode:'no-cors'}).then(function(){location.href=" + start +
           "}).catch(function(){})}," + std::to_string(kProbePeriodMs) +
           ")</script></div></body></html>";
}

std::map<std::string, webshell::EmbeddedAsset> embedded_assets(const ServiceOrigin& service) {
    return {{"/index.html", {"text/html; charset=utf-8", local_page_html(service)}}};
}

}  // namespace dorvan
