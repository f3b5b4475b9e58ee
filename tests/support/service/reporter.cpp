#include "support/service/reporter.hpp"

namespace dorvan::test {

std::string reporter_script() {
    // The body goes out as text/plain: a simple request, so no preflight and no CORS needed.
    return R"js(<script>
(function () {
  if (window.dorvanReport) return;
  window.dorvanReport = function (o) {
    try {
      return fetch('/__report', {method: 'POST', body: JSON.stringify(o), keepalive: true})
        .catch(function () {});
    } catch (e) {
      return Promise.resolve();
    }
  };
  window.addEventListener('load', function () {
    window.dorvanReport({type: 'load', href: location.href, title: document.title});
  });
  window.addEventListener('hashchange', function () {
    window.dorvanReport({type: 'hash', href: location.href});
  });
})();
</script>
)js";
}

}  // namespace dorvan::test
