// Page script helpers shared by the tests of web notifications: shown() tells how a notification
// went, watched() reports the page's click and close of one (through a report() of the page's).
#pragma once

namespace dorvan::test {

inline constexpr const char* kNotifying = R"js(
// How a notification went: 'show', 'error' (not permitted) or 'timeout'.
function shown(n) {
  return new Promise(function (resolve) {
    n.addEventListener('show', function () { resolve('show'); });
    n.addEventListener('error', function () { resolve('error'); });
    setTimeout(function () { resolve('timeout'); }, 15000);
  });
}
// The page's click and close of this notification, reported.
function watched(n, name) {
  n.onclick = function () { report({type: 'click', which: name}); };
  n.onclose = function () { report({type: 'close', which: name}); };
  return n;
}
)js";

}  // namespace dorvan::test
