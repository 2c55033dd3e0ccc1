// The shell services the host registers, one small module each.
#pragma once

#include <spdlog/common.h>

#include <functional>
#include <string>
#include <vector>

#include "services/service.h"

namespace app_lib::services {

using SecondInstanceCallback =
    std::function<void(shell::App&, const std::vector<std::string>& args, const std::string& cwd)>;

// Like the others here, it only builds a name and an apply function; the effects come when apply
// runs.
Service single_instance(SecondInstanceCallback callback);
// The level takes effect on apply; loggers requested earlier write to standard output at level
// info.
Service logging(spdlog::level::level_enum level);
Service opener();
Service file_system();
Service dialog();
Service notification();
Service os_info();
Service process();
Service updater();
Service store();
Service clipboard();
Service deep_link();

}  // namespace app_lib::services
