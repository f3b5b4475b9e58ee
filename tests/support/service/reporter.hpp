#pragma once

#include <string>

namespace dorvan::test {

// A <script> element for test pages. It defines window.dorvanReport(o), which POSTs
// JSON.stringify(o) to /__report of the page's own origin (keepalive, so it survives navigation),
// reports {"type":"load","href":...,"title":...} on load and {"type":"hash","href":...} on every
// hashchange. Including it twice is harmless.
std::string reporter_script();

}  // namespace dorvan::test
