// Assembles everything the shell needs at start-up.
#pragma once

#include "config/service_origin.hpp"
#include "webshell/app_context.hpp"
#include "webshell/result.hpp"

namespace dorvan {

webshell::Result<webshell::AppContext> build_app_context(const ServiceOrigin& service);

}  // namespace dorvan
