// The operations of the shell's services that window `main`'s page may call,
// keyed "plugin:<service>|<operation>".
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app_context.h"
#include "bridge.h"
#include "services/store_file.h"

namespace app_lib::services {

// What the services keep while the program runs; main thread only.
struct ServiceState {
  const AppContext* app = nullptr;
  std::filesystem::path store_dir;
  std::map<std::string, std::unique_ptr<StoreFile>> stores;
  std::vector<std::string> startup_links;  // deep links the program was started with
  bool restart_requested = false;
  std::regex open_pattern;
};

ServiceOps make_service_ops(ServiceState& state);

void add_event_ops(ServiceOps& ops);
void add_window_ops(ServiceOps& ops);
void add_app_ops(ServiceOps& ops, ServiceState& state);
void add_store_ops(ServiceOps& ops, ServiceState& state);
void add_process_ops(ServiceOps& ops, ServiceState& state);
void add_notification_ops(ServiceOps& ops);
void add_shell_open_ops(ServiceOps& ops, ServiceState& state);
void add_os_ops(ServiceOps& ops);
void add_clipboard_ops(ServiceOps& ops);
void add_dialog_ops(ServiceOps& ops);
void add_deep_link_ops(ServiceOps& ops, ServiceState& state);
void add_fs_ops(ServiceOps& ops);
void add_updater_ops(ServiceOps& ops, ServiceState& state);

// An operation whose named arguments are decoded like a command's, with the
// same messages; the operation's own name stands for the command's. With
// `in_options`, the arguments sit in an `options` object when one is given.
using TypedOp = std::function<void(const Args&, OpContext&, OpReply)>;
ServiceOp typed_op(std::string_view key, std::vector<ArgSpec> specs, TypedOp body, bool in_options = false);

// Opens an address with the system handler when it matches the open pattern.
Status open_allowed_address(shell::App& app, const ServiceState& state, const std::string& address);

}  // namespace app_lib::services
