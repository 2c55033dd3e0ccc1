/*
 * Takes each page message through decoding, the check of secret and permission, and on to a
 * service operation or an own command. handle wraps the reply so that it is sent at most once,
 * decode_message extracts secret, key and arguments, and dispatch refuses or routes the call. The
 * secret changes in two steps: script_for_next_document creates it for the loading document, and
 * document_committed puts it in force. Until a commit has done so, every message that reaches
 * dispatch is refused.
 */
#include "bridge.h"

#include <sys/random.h>

#include <atomic>
#include <memory>

#include "answer_text.h"
#include "bounded_json.h"
#include "shell/own_origin.h"

namespace app_lib {

namespace embedded {
extern const std::string_view bridge_script;
}

namespace {

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched word
  // is not replaced again.
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// A string field of the message, or empty when it is absent or no string.
std::string text_field(const nlohmann::json& message, const char* name) {
  auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string make_nonce() {
  unsigned char bytes[24];
  // getrandom needs no descriptor that a child could inherit.
  for (std::size_t got = 0; got < sizeof bytes;) {
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues from
    // what it has until all 24 are filled.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Two hex digits per byte make 48 characters; the byte 0xA7 becomes "a7".
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

Result<DecodedMessage> decode_message(std::string_view text) {
  // Checked on the text, before any value is built.
  if (nested_deeper_than(text, kMaxJsonDepth)) return fail(kTooDeepMessage);
  // The final false turns parse exceptions off. Malformed text gives a discarded value, which is
  // no object and so leads to the empty message below.
  auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  DecodedMessage out;
  if (!parsed.is_object()) return out;  // an empty key, which nothing grants
  out.nonce = text_field(parsed, "nonce");
  out.key = text_field(parsed, "cmd");
  if (out.key.find('\0') != std::string::npos) return fail(kNulByteMessage);
  auto bytes = parsed.find("bytes");
  out.bytes = bytes != parsed.end() && bytes->is_boolean() && bytes->get<bool>();
  auto args = parsed.find("args");
  // With raw bytes, or when args is missing or no object, the default empty object stays.
  if (!out.bytes && args != parsed.end() && args->is_object()) out.args = std::move(*args);
  return out;
}

Bridge::Bridge(const acl::Authority& authority, const Dispatcher& dispatcher, ServiceOps ops, EventHub& events,
               std::vector<std::string> own_origins, NonceSource nonces)
    : authority_(authority),
      dispatcher_(dispatcher),
      ops_(std::move(ops)),
      events_(events),
      own_origins_(std::move(own_origins)),
      nonces_(std::move(nonces)) {}

std::string Bridge::script_for_next_document() {
  next_nonce_ = nonces_();
  std::string text(embedded::bridge_script);
  // Both values go in as JSON, so the script receives a ready array and a quoted, escaped string.
  replace_all(text, "OWN_ORIGINS", nlohmann::json(own_origins_).dump());
  replace_all(text, "NONCE", nlohmann::json(next_nonce_).dump());
  return text;
}

// The secret is copied, not moved, so a second commit without a new script keeps the same one.
void Bridge::document_committed() {
  // Until the next load starts, no script with another secret is handed out.
  if (!next_nonce_.empty()) nonce_ = next_nonce_;
}

bool Bridge::is_local(const shell::BridgeMessage& message) const {
  return message.webview_label == "main" && shell::on_own_origin(message.page_uri, own_origins_);
}

void Bridge::handle(shell::App& app, shell::BridgeMessage message, shell::BridgeReply reply) const {
  // Whatever goes wrong below, the page gets one answer and the host goes on.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // exchange returns the earlier value, so the first caller alone sends. The flag is shared
  // because copies of this function may be held by operations that answer after handle has
  // returned.
  shell::BridgeReply once = [answered, reply = std::move(reply)](Result<std::string> r) {
    if (!answered->exchange(true)) reply(std::move(r));
  };
  try {
    DecodedMessage decoded;
    if (!message.text.empty()) {
      auto d = decode_message(message.text);
      if (!d) return once(fail(d.error()));
      decoded = std::move(*d);
    } else {
      if (message.key.find('\0') != std::string::npos) return once(fail(kNulByteMessage));
      decoded.key = message.key;  // no secret: refused below
    }
    dispatch(app, std::move(decoded), message, once);
  } catch (const std::exception& e) {
    once(fail(std::string("the host could not handle the call: ") + e.what()));
  } catch (...) {
    once(fail("the host could not handle the call"));
  }
}

void Bridge::dispatch(shell::App& app, DecodedMessage message, const shell::BridgeMessage& from,
                      const shell::BridgeReply& reply) const {
  // This refers into message, from which only args is moved later, so the key stays valid to the
  // end.
  const std::string& key = message.key;
  acl::Caller caller{from.window_label, from.webview_label, is_local(from)};
  // The test for an empty nonce_ matters: a message without a secret also carries an empty string,
  // and the two would compare equal before the first commit.
  if (nonce_.empty() || message.nonce != nonce_ || !authority_.allows(key, caller)) {
    return reply(fail(acl::refusal(key)));
  }

  if (key.starts_with("plugin:")) {
    auto op = ops_.find(key);
    if (op == ops_.end()) return reply(fail(acl::not_found(key)));
    // The context lives only for this call, so an operation that replies later must not keep a
    // reference to it.
    OpContext context{app, events_};
    return op->second(
        message.bytes ? nlohmann::json::object() : message.args, context,
        [reply](Result<nlohmann::json> r) { reply(r ? Result<std::string>(answer_text(*r)) : fail(r.error())); });
  }

  CommandContext context{&app, events_.sink()};
  CallPayload payload{std::move(message.args), message.bytes};
  auto answer = [reply](Result<CommandValue> r) { reply(r ? Result<std::string>(answer_text(*r)) : fail(r.error())); };
  if (!dispatcher_.dispatch(key, std::move(payload), std::move(context), answer)) reply(fail(acl::not_found(key)));
}

}  // namespace app_lib
