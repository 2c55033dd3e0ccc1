#include "services/services.h"

namespace app_lib::services {
namespace {

// Links that open a new window go to the system handler instead of the page.
constexpr const char* kOpenBlankLinks = R"JS((function () {
  if (window.top !== window) return;
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || !event.target || !event.target.closest) return;
    var link = event.target.closest('a');
    if (!link || link.target !== '_blank') return;
    var href = link.href || '';
    if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
    var bridge = window.__VASK_BRIDGE__;
    if (!bridge) return;
    event.preventDefault();
    bridge.invoke('plugin:shell|open', { path: href }).catch(function () {});
  }, true);
})();)JS";

}  // namespace

Service opener() {
  return {"opener", [](ServiceContext& ctx) {
            ctx.spec.page_scripts.push_back({"open-blank-links", kOpenBlankLinks});
          }};
}

}  // namespace app_lib::services
