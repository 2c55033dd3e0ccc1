/*
 * Hands the callback to the shell's spec as its second-instance handler when applied.
 */
#include "services/services.h"

namespace app_lib::services {

Service single_instance(SecondInstanceCallback callback) {
  return {"single-instance",
          [callback = std::move(callback)](ServiceContext& ctx) { ctx.spec.on_second_instance = callback; }};
}

}  // namespace app_lib::services
