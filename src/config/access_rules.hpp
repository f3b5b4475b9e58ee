// Which pages may use the event channel: the shell's own page, the service and its subdomains,
// in the window "main", for the four event operations.
#pragma once

#include <vector>

#include "config/service_origin.hpp"
#include "webshell/app_context.hpp"
#include "webshell/result.hpp"

namespace dorvan {

webshell::Result<std::vector<webshell::PageAccessRule>> build_access_rules(
    const ServiceOrigin& service);

}  // namespace dorvan
