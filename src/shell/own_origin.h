// Whether an address belongs to one of the program's own page origins
// ("vask-app://app", the dev server): the origin itself followed by a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_lib::shell {

bool on_own_origin(std::string_view uri, const std::vector<std::string>& origins);

}  // namespace app_lib::shell
