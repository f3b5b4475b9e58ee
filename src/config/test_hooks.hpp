// Variables that only a test build reads. A release build reads none of them, so nothing at
// run time can point it at another service or weaken its checks.
#pragma once

#include <optional>
#include <string>

namespace dorvan {

enum class TestFault { Context, Create, Setup };

struct TestHooks {
    std::optional<std::string> service_origin;  // DORVAN_TEST_SERVICE_ORIGIN
    std::optional<std::string> ca_file;         // DORVAN_TEST_CA_FILE
    std::optional<TestFault> fault;             // DORVAN_TEST_FAULT
};

// Empty in a release build.
TestHooks read_test_hooks();

}  // namespace dorvan
