// A loopback port nothing listens on, for a server that is down.
#pragma once

namespace dorvan::test {

// One the system just gave out and took back; 0 when it gave none.
int unused_port();

}  // namespace dorvan::test
