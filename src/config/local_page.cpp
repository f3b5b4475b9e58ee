#include "config/local_page.hpp"

#include <nlohmann/json.hpp>

namespace dorvan {

std::string local_page_html(const ServiceOrigin& service) {
    // Addresses go in as JSON string literals so that no host text can change the script.
    const std::string health = nlohmann::json(service.health_address()).dump();
    const std::string start = nlohmann::json(service.start_address()).dump();
    // "no-cors": any answer, also one without CORS headers, proves the service is reachable.
    return "<!doctype html><html lang=\"tr\"><head><meta charset=\"utf-8\"><title>Dorvan</title>"
           "</head><body style=\"font-family:-apple-system;display:flex;align-items:center;"
           "justify-content:center;height:100vh;margin:0;color:#514F4D\">"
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
