/*
 * Builds the path from environment variables alone, treating an empty one as missing and falling
 * back to /tmp without a home.
 */
#include "data_dir.h"

#include <cstdlib>

namespace app_lib {

std::string data_dir(std::string_view identifier) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/" + std::string(identifier);
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/" + std::string(identifier);
}

}  // namespace app_lib
