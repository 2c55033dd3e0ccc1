#include "services/service_ops.h"

namespace app_lib::services {

Result<std::string> string_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) return fail(std::string("missing required key ") + key);
  if (!args[key].is_string()) return fail(std::string("invalid type for ") + key + ", expected a string");
  return args[key].get<std::string>();
}

Result<int> int_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) return fail(std::string("missing required key ") + key);
  if (!args[key].is_number()) return fail(std::string("invalid type for ") + key + ", expected a number");
  const double v = args[key].get<double>();
  if (v < -2147483648.0 || v > 2147483647.0) return fail(std::string(key) + " is out of range");
  return static_cast<int>(v);
}

ServiceOps make_service_ops(ServiceState& state) {
  ServiceOps ops;
  add_event_ops(ops);
  add_window_ops(ops);
  add_app_ops(ops, state);
  add_store_ops(ops, state);
  add_process_ops(ops, state);
  add_notification_ops(ops);
  add_shell_open_ops(ops, state);
  add_os_ops(ops);
  add_clipboard_ops(ops);
  add_dialog_ops(ops);
  add_deep_link_ops(ops, state);
  add_fs_ops(ops);
  add_updater_ops(ops, state);
  return ops;
}

}  // namespace app_lib::services
