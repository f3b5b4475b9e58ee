// Test builds only: a native listener that sends every "dorvan-test-echo" back to every page as
// "dorvan-test-echoed" with the same payload, so tests can see the page channel end to end.
#pragma once

#include "webshell/shell.hpp"

namespace dorvan {

#ifdef DORVAN_TEST_HOOKS
inline constexpr const char* kTestEchoEvent = "dorvan-test-echo";
inline constexpr const char* kTestEchoedEvent = "dorvan-test-echoed";

// A payload object (of at most 4 KiB) with a "delayMs" number first holds the listener that long
// (at most 10 s), so that tests can make later events queue behind it.
void listen_for_test_echo(const webshell::ShellHandle& shell);
#endif

}  // namespace dorvan
