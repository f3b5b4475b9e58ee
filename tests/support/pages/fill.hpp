// Page script helpers shared by the tests that press keys into pages: fill() makes one control
// cover the frame (or the page), so that the first Tab reaches it; button() makes a "Devam"
// button with an optional click handler.
#pragma once

namespace dorvan::test {

inline constexpr const char* kFill = R"js(
function fill(control) {
  control.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;margin:0';
  document.body.appendChild(control);
  return control;
}
function button(onclick) {
  var b = document.createElement('button');
  b.textContent = 'Devam';
  if (onclick) b.onclick = onclick;
  return b;
}
)js";

}  // namespace dorvan::test
