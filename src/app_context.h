// Everything the application is built from, made once on the context thread.
#pragma once

#include "assets/asset_table.h"
#include "config/app_config.h"

namespace app_lib {

struct AppContext {
  config::AppConfig config;
  const assets::AssetTable* assets = nullptr;
};

// Builds the context; throws when a compiled value is invalid.
AppContext generate_context();

}  // namespace app_lib
