// A service of the window shell: registered in a fixed order, applied in that
// order when the application is built from its context.
#pragma once

#include <functional>
#include <string>

#include "app_context.h"
#include "shell/shell.h"

namespace app_lib::services {

struct ServiceContext {
  shell::AppSpec& spec;
  const AppContext& app;
};

struct Service {
  std::string name;
  std::function<void(ServiceContext&)> apply;
};

}  // namespace app_lib::services
