/*
 * Answers the page's queries for the application's version, name, identifier and card script URL
 * from the configuration.
 */
#include "services/service_ops.h"

namespace app_lib::services {

void add_app_ops(ServiceOps& ops, ServiceState& state) {
  auto constant = [](std::function<std::string()> value) {
    // The value is read at each call, not at registration, so state must outlive the operations
    // and state.app must be set before a call arrives.
    return [value](const nlohmann::json&, OpContext&, OpReply reply) { reply(nlohmann::json(value())); };
  };
  ops["plugin:app|version"] = constant([&state] { return state.app->config.version; });
  ops["plugin:app|name"] = constant([&state] { return state.app->config.product_name; });
  ops["plugin:app|identifier"] = constant([&state] { return state.app->config.identifier; });
  ops["plugin:app|card_script_url"] = constant([&state] { return state.app->config.card_script_url; });
}

}  // namespace app_lib::services
