// Fuzzes what a page can send through the bridge: message decoding, the
// permission check, command argument decoding and the service operations,
// with the window shell faked. Command bodies are left out (they would touch
// the machine); their argument decoding runs as in the program.
//
// Input: a first byte 'T' sends the rest as the message text; any other first
// byte sends {"nonce", "cmd": <first line>, "args": <the rest, as is>}, so the
// fuzzer reaches past the secret.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "acl.h"
#include "bridge.h"
#include "commands/command_table.h"
#include "fake_shell.h"
#include "services/service_ops.h"

namespace {

using namespace app_lib;

constexpr const char* kNonce = "fuzz-secret";

struct Harness {
  Harness() {
    char tmpl[] = "/tmp/vask-bridge-fuzz-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    state.store_dir = tmpl;
    state.app = &context;
    state.open_pattern = std::regex("^https?://");
    auto commands = commands::command_table();
    for (auto& c : commands) {
      c.body = [](const Args&, CommandContext&) -> Result<CommandValue> { return CommandValue(); };
    }
    dispatcher.emplace(std::move(commands), [](std::function<void()> task) { task(); });
    auto ops = services::make_service_ops(state);
    // The updater reaches the network and replaces the running program.
    std::erase_if(ops, [](const auto& op) { return op.first.starts_with("plugin:updater|"); });
    bridge.emplace(acl::Authority::compiled(), *dispatcher, std::move(ops), events,
                   std::vector<std::string>{"vask-app://app"}, [] { return std::string(kNonce); });
    (void)bridge->script_for_next_document();
    bridge->document_committed();
  }
  ~Harness() {
    std::error_code ignored;
    std::filesystem::remove_all(state.store_dir, ignored);
  }

  AppContext context;
  services::ServiceState state;
  testing::FakeApp app;
  EventHub events;
  std::optional<Dispatcher> dispatcher;
  std::optional<Bridge> bridge;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  shell::BridgeMessage message;
  message.window_label = message.webview_label = "main";
  message.page_uri = "vask-app://app/index.html";
  if (data[0] == 'T') {
    message.text = input;
  } else {
    const auto line = input.find('\n');
    const std::string key = input.substr(0, line);
    const std::string args = line == std::string::npos ? "{}" : input.substr(line + 1);
    message.text = std::string(R"({"nonce":")") + kNonce + R"(","cmd":)" +
                   nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + R"(,"args":)" +
                   args + "}";
  }
  int answers = 0;
  harness.bridge->handle(harness.app, std::move(message), [&](Result<std::string>) { ++answers; });
  if (answers != 1) std::abort();  // every message gets exactly one answer, at once with inline tasks
  harness.events.reset_listeners();
  harness.app.calls.clear();
  return 0;
}
