#include "shell/own_origin.h"

namespace app_lib::shell {

bool on_own_origin(std::string_view uri, const std::vector<std::string>& origins) {
  for (const auto& origin : origins) {
    // "vask-app://app.evil" must not pass for "vask-app://app".
    if (uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/') return true;
  }
  return false;
}

}  // namespace app_lib::shell
