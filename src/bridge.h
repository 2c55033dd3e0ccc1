// Routes every message of the page's bridge object: the secret, the
// permission table, then an own command or a service operation.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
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

// A bridge message as the page's bridge object sends it.
struct DecodedMessage {
  std::string nonce;
  std::string key;
  nlohmann::json args = nlohmann::json::object();
  bool bytes = false;  // the arguments were raw bytes, not an object
};

// Fails with the answer the page gets: a message nested too deeply, or with a
// NUL in its key, is not looked at any further.
Result<DecodedMessage> decode_message(std::string_view text);

inline constexpr const char* kTooDeepMessage = "arguments nested too deeply";

class Bridge {
 public:
  using NonceSource = std::function<std::string()>;

  Bridge(const acl::Authority& authority, const Dispatcher& dispatcher, ServiceOps ops, EventHub& events,
         std::vector<std::string> own_origins, NonceSource nonces);

  // Main thread, like everything below. Every message gets exactly one answer.
  void handle(shell::App& app, shell::BridgeMessage message, shell::BridgeReply reply) const;

  // The calling page counts as the program's own only when window `main`
  // shows one of the program's origins.
  bool is_local(const shell::BridgeMessage& message) const;

  // Each document of window `main` gets a secret of its own: the script for
  // the next document carries a new one, which replaces the old secret once
  // that document has replaced the old page.
  std::string script_for_next_document();
  void document_committed();

 private:
  void dispatch(shell::App& app, DecodedMessage message, const shell::BridgeMessage& from,
                const shell::BridgeReply& reply) const;

  const acl::Authority& authority_;
  const Dispatcher& dispatcher_;
  ServiceOps ops_;
  EventHub& events_;
  std::vector<std::string> own_origins_;
  NonceSource nonces_;
  std::string nonce_;       // the shown document's
  std::string next_nonce_;  // in the script for the document loading now
};

std::string make_nonce();

}  // namespace app_lib
