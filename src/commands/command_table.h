// The host's own commands: names, arguments in table order, where each runs.
#pragma once

#include <vector>

#include "dispatcher.h"

namespace app_lib::commands {

std::vector<CommandDef> command_table();

}  // namespace app_lib::commands
