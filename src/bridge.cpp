#include "bridge.h"

#include <random>

#include "answer_text.h"
#include "shell/own_origin.h"

namespace app_lib {

namespace embedded {
extern const std::string_view bridge_script;
}

namespace {

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string make_nonce() {
  unsigned char bytes[24];
  std::random_device rd;
  for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

Bridge::Bridge(const acl::Authority& authority, const Dispatcher& dispatcher, ServiceOps ops, EventHub& events,
               std::string nonce, std::vector<std::string> own_origins)
    : authority_(authority),
      dispatcher_(dispatcher),
      ops_(std::move(ops)),
      events_(events),
      nonce_(std::move(nonce)),
      own_origins_(std::move(own_origins)) {}

std::string Bridge::script() const {
  std::string text(embedded::bridge_script);
  replace_all(text, "OWN_ORIGINS", nlohmann::json(own_origins_).dump());
  replace_all(text, "NONCE", nlohmann::json(nonce_).dump());
  return text;
}

bool Bridge::is_local(const shell::BridgeMessage& message) const {
  return message.webview_label == "main" && shell::on_own_origin(message.page_uri, own_origins_);
}

void Bridge::handle(shell::App& app, shell::BridgeMessage message, shell::BridgeReply reply) const {
  const std::string& key = message.key;
  acl::Caller caller{message.window_label, message.webview_label, is_local(message)};
  if (message.nonce != nonce_ || !authority_.allows(key, caller)) return reply(fail(acl::refusal(key)));

  if (key.starts_with("plugin:")) {
    auto op = ops_.find(key);
    if (op == ops_.end()) return reply(fail(acl::not_found(key)));
    OpContext context{app, events_};
    return op->second(message.bytes ? nlohmann::json::object() : message.args, context,
                      [reply](Result<nlohmann::json> r) { reply(r ? Result<std::string>(answer_text(*r)) : fail(r.error())); });
  }

  CommandContext context{&app, events_.sink()};
  CallPayload payload{std::move(message.args), message.bytes};
  auto answer = [reply](Result<CommandValue> r) { reply(r ? Result<std::string>(answer_text(*r)) : fail(r.error())); };
  if (!dispatcher_.dispatch(key, std::move(payload), std::move(context), answer)) reply(fail(acl::not_found(key)));
}

}  // namespace app_lib
