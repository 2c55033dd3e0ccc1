// Services whose operations the page reaches through the command bridge; at
// registration they only take their section of the configuration.
#include "services/services.h"

namespace app_lib::services {

Service file_system() {
  return {"fs", [](ServiceContext&) {}};
}
Service dialog() {
  return {"dialog", [](ServiceContext&) {}};
}
Service notification() {
  return {"notification", [](ServiceContext&) {}};
}
Service process() {
  return {"process", [](ServiceContext&) {}};
}
Service updater() {
  return {"updater", [](ServiceContext&) {}};
}
Service store() {
  return {"store", [](ServiceContext&) {}};
}
Service clipboard() {
  return {"clipboard-manager", [](ServiceContext&) {}};
}
Service deep_link() {
  return {"deep-link", [](ServiceContext&) {}};
}

}  // namespace app_lib::services
