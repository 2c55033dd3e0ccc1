// Services whose operations the page reaches through the command bridge; at
// registration they only take their section of the configuration.
#include <cstdlib>

#include "services/services.h"

namespace app_lib::services {

std::string data_dir(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/" + identifier;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/" + identifier;
}

Service file_system() { return {"fs", [](ServiceContext&) {}}; }
Service dialog() { return {"dialog", [](ServiceContext&) {}}; }
Service notification() { return {"notification", [](ServiceContext&) {}}; }
Service process() { return {"process", [](ServiceContext&) {}}; }
Service updater() { return {"updater", [](ServiceContext&) {}}; }
Service store() { return {"store", [](ServiceContext&) {}}; }
Service clipboard() { return {"clipboard-manager", [](ServiceContext&) {}}; }
Service deep_link() { return {"deep-link", [](ServiceContext&) {}}; }

}  // namespace app_lib::services
