// The host's own commands: exact name matching, argument decoding in table
// order, and running each command on the main thread or as a task.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "events.h"
#include "result.h"

namespace app_lib {

namespace shell {
class App;
}

// String and StringList text may not hold a NUL: it would be cut short where
// it reaches a C interface. Text is passed on with its length and may.
enum class ArgType { String, Text, Boolean, Number, Integer, Unsigned, StringList, Any };
// LongTask: a task that may block for as long as outside work takes (a
// program run to its end, the keyring); it never holds a thread of the
// shared task pool, so short tasks still answer meanwhile.
enum class RunsOn { MainThread, Task, LongTask };

struct ArgSpec {
  std::string key;
  ArgType type;
  bool optional = false;
};

// A decoded argument; std::monostate marks an optional argument not given.
using ArgValue = std::variant<std::monostate, std::string, bool, double, std::int32_t, std::uint64_t,
                              std::vector<std::string>, nlohmann::json>;

class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}
  const std::string& str(std::size_t i) const { return std::get<std::string>(values_[i]); }
  bool boolean(std::size_t i) const { return std::get<bool>(values_[i]); }
  double number(std::size_t i) const { return std::get<double>(values_[i]); }
  std::int32_t integer(std::size_t i) const { return std::get<std::int32_t>(values_[i]); }
  std::uint64_t unsigned_int(std::size_t i) const { return std::get<std::uint64_t>(values_[i]); }
  const std::vector<std::string>& strings(std::size_t i) const {
    return std::get<std::vector<std::string>>(values_[i]);
  }
  const nlohmann::json& any(std::size_t i) const { return std::get<nlohmann::json>(values_[i]); }
  bool given(std::size_t i) const { return !std::holds_alternative<std::monostate>(values_[i]); }
  std::optional<std::string> opt_str(std::size_t i) const { return given(i) ? std::optional(str(i)) : std::nullopt; }
  std::optional<std::uint64_t> opt_unsigned(std::size_t i) const {
    return given(i) ? std::optional(unsigned_int(i)) : std::nullopt;
  }

 private:
  std::vector<ArgValue> values_;
};

// What a command body may reach besides its arguments.
struct CommandContext {
  shell::App* app = nullptr;
  EventSink emit;
};

// Answers keep their fields in the order the record declares them.
using CommandValue = nlohmann::ordered_json;
using CommandBody = std::function<Result<CommandValue>(const Args&, CommandContext&)>;

struct CommandDef {
  std::string name;
  std::vector<ArgSpec> args;
  RunsOn runs_on;
  CommandBody body;
};

// The call's payload: a JSON object of named arguments, or raw bytes.
struct CallPayload {
  nlohmann::json args = nlohmann::json::object();
  bool bytes = false;
};

using Reply = std::function<void(Result<CommandValue>)>;
using TaskRunner = std::function<void(std::function<void()>)>;

Result<Args> decode_args(const CommandDef& command, const CallPayload& payload);
// The same decoding for anything else called by name with named arguments.
Result<Args> decode_named(std::string_view name, const std::vector<ArgSpec>& specs, const CallPayload& payload);

// What every text argument from outside is refused for holding.
inline constexpr const char* kNulByteMessage = "nul byte found in provided data";

class Dispatcher {
 public:
  // Long tasks go to `run_long_task`, or to `run_task` when none is given.
  Dispatcher(std::vector<CommandDef> commands, TaskRunner run_task, TaskRunner run_long_task = nullptr);

  // False when no command has this name (the caller answers "not found").
  // Main-thread commands reply before this returns; tasks reply later, from
  // the task's thread, in completion order.
  bool dispatch(std::string_view name, CallPayload payload, CommandContext context, Reply reply) const;

  const CommandDef* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::vector<CommandDef> commands_;
  TaskRunner run_task_;
  TaskRunner run_long_task_;
};

}  // namespace app_lib
