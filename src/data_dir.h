// The folder where the program keeps its own data: $XDG_DATA_HOME/<identifier>.
#pragma once

#include <string>
#include <string_view>

namespace app_lib {

std::string data_dir(std::string_view identifier);

}  // namespace app_lib
