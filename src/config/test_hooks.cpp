/*
 * Fills the test hooks from environment variables when DORVAN_TEST_HOOKS is defined; otherwise the
 * same function returns an empty record and the lookup is not compiled at all.
 */
#include "config/test_hooks.hpp"

#include <cstdlib>
#include <string_view>

namespace dorvan {

#ifdef DORVAN_TEST_HOOKS
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to empty text counts as unset.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

TestHooks read_test_hooks() {
    TestHooks hooks;
    hooks.service_origin = variable("DORVAN_TEST_SERVICE_ORIGIN");
    hooks.ca_file = variable("DORVAN_TEST_CA_FILE");
    if (auto fault = variable("DORVAN_TEST_FAULT")) {
        // Any other text leaves the fault unset.
        if (*fault == "context") hooks.fault = TestFault::Context;
        if (*fault == "create") hooks.fault = TestFault::Create;
        if (*fault == "setup") hooks.fault = TestFault::Setup;
    }
    return hooks;
}
#else
TestHooks read_test_hooks() {
    return {};
}
#endif

}  // namespace dorvan
