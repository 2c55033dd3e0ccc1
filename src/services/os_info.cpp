#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include "services/services.h"

namespace app_lib::services {

Service os_info() {
  return {"os", [](ServiceContext& ctx) {
            utsname u{};
            uname(&u);
            const nlohmann::json facts = {
                {"platform", "linux"},  {"family", "unix"}, {"arch", u.machine},
                {"version", u.release}, {"eol", "\n"},      {"exeExtension", ""},
            };
            // Built as JSON text, so no fact can break out of the literal.
            ctx.spec.page_scripts.push_back(
                {"os-facts", "Object.defineProperty(window, '__VASK_OS__', {value: Object.freeze(" + facts.dump() +
                                 "), configurable: false});"});
          }};
}

}  // namespace app_lib::services
