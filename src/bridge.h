// Routes every message of the page's bridge object: the secret, the
// permission table, then an own command or a service operation.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "acl.h"
#include "dispatcher.h"
#include "event_hub.h"
#include "shell/shell.h"

namespace app_lib {

struct OpContext {
  shell::App& app;
  EventHub& events;
};

// A service operation; it runs on the main thread and replies when done.
using OpReply = std::function<void(Result<nlohmann::json>)>;
using ServiceOp = std::function<void(const nlohmann::json& args, OpContext&, OpReply)>;
using ServiceOps = std::map<std::string, ServiceOp, std::less<>>;

class Bridge {
 public:
  Bridge(const acl::Authority& authority, const Dispatcher& dispatcher, ServiceOps ops, EventHub& events,
         std::string nonce, std::vector<std::string> own_origins);

  // Main thread.
  void handle(shell::App& app, shell::BridgeMessage message, shell::BridgeReply reply) const;

  // The calling page counts as the program's own only when window `main`
  // shows one of the program's origins.
  bool is_local(const shell::BridgeMessage& message) const;

  std::string script() const;

 private:
  const acl::Authority& authority_;
  const Dispatcher& dispatcher_;
  ServiceOps ops_;
  EventHub& events_;
  std::string nonce_;
  std::vector<std::string> own_origins_;
};

std::string make_nonce();

}  // namespace app_lib
