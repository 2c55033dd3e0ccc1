/*
 * Wraps operation bodies so that they run only on decoded arguments, and gathers the operations of
 * the services into one table.
 */
#include "services/service_ops.h"

namespace app_lib::services {

ServiceOp typed_op(std::string_view key, std::vector<ArgSpec> specs, TypedOp body, bool in_options) {
  const auto bar = key.find('|');
  // "plugin:fs|exists" gives "exists"; a key without a bar is used whole.
  std::string name(bar == std::string_view::npos ? key : key.substr(bar + 1));
  return [name = std::move(name), specs = std::move(specs), body = std::move(body), in_options](
             const nlohmann::json& args, OpContext& ctx, OpReply reply) {
    // With in_options, {"options": {"title": "Hi"}} is decoded as {"title": "Hi"}. The contains
    // check must precede the indexing, because a const JSON object may not be indexed by a missing
    // key.
    const bool nested = in_options && args.is_object() && args.contains("options") && args["options"].is_object();
    auto decoded = decode_named(name, specs, CallPayload{nested ? args["options"] : args, false});
    if (!decoded) return reply(fail(decoded.error()));
    body(*decoded, ctx, std::move(reply));
  };
}

ServiceOps make_service_ops(ServiceState& state) {
  // Several operations keep a reference to state, so it must outlive the table.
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
