/*
 * Joins the checked configuration with the embedded assets, throwing if either is unusable.
 */
#include "app_context.h"

#include <stdexcept>

namespace app_lib {

AppContext generate_context() {
  auto config = config::build_app_config();
  if (!config) throw std::runtime_error(config.error());
  AppContext context;
  context.config = std::move(*config);
  context.assets = &assets::embedded_assets();
  // Asset requests fall back to this page last.
  if (!context.assets->find("/index.html")) throw std::runtime_error("the asset table has no /index.html");
  return context;
}

}  // namespace app_lib
