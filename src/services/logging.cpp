/*
 * Sets up the log sinks when the service is applied, in the identifier's log folder.
 */
#include "log.h"
#include "services/services.h"

namespace app_lib::services {

Service logging(spdlog::level::level_enum level) {
  return {"log", [level](ServiceContext& ctx) { log::init(log::default_log_dir(ctx.app.config.identifier), level); }};
}

}  // namespace app_lib::services
