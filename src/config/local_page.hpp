// The waiting page served by the shell's own origin: it probes the service and moves on to
// the start address as soon as anything answers.
#pragma once

#include <map>
#include <string>

#include "config/service_origin.hpp"
#include "webshell/app_context.hpp"

namespace dorvan {

inline constexpr int kProbePeriodMs = 3000;

std::string local_page_html(const ServiceOrigin& service);

// The embedded page store: "/index.html" only.
std::map<std::string, webshell::EmbeddedAsset> embedded_assets(const ServiceOrigin& service);

}  // namespace dorvan
