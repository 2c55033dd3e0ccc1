/*
 * Finds a command by exact name, turns its JSON payload into typed values and runs its body,
 * handing the outcome to a reply callback. dispatch picks the thread, run decodes and calls the
 * body, and decode_named walks the argument specs in table order, so a body reads each value by
 * the index of its spec. The first argument that does not decode ends the call with an error text,
 * and the body is not run. Tasks hold a pointer into the command table, so the dispatcher must
 * outlive them.
 */
#include "dispatcher.h"

#include <cmath>
#include <memory>
#include <optional>

namespace app_lib {
namespace {

using nlohmann::json;

// How the decoder names a value it did not expect.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      // dump supplies the quotes itself: the text abc comes out as string "abc".
      return "string " + v.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string mismatch(const json& v, const char* expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Each typed case tests the JSON type before reading, because get throws on a mismatch such as a
// string read as a number, and run decodes outside its try block. The variant alternative stored
// must be the one the matching Args getter asks for, or that getter throws.
Result<ArgValue> decode_one(const ArgSpec& spec, const json& v) {
  switch (spec.type) {
    case ArgType::String:
      if (!v.is_string()) return fail(mismatch(v, "a string"));
      if (has_nul(v.get_ref<const std::string&>())) return fail(kNulByteMessage);
      return ArgValue(v.get<std::string>());
    case ArgType::Text:
      if (!v.is_string()) return fail(mismatch(v, "a string"));
      return ArgValue(v.get<std::string>());
    case ArgType::Boolean:
      if (!v.is_boolean()) return fail(mismatch(v, "a boolean"));
      return ArgValue(v.get<bool>());
    case ArgType::Number:
      if (!v.is_number()) return fail(mismatch(v, "f64"));
      return ArgValue(v.get<double>());
    case ArgType::Integer: {
      if (!v.is_number()) return fail(mismatch(v, "i32"));
      const double d = v.get<double>();
      // A float without a fraction counts as an integer: 3.0 goes on and becomes 3, while 3.5 is
      // refused here.
      if (v.is_number_float() && d != std::trunc(d)) return fail(mismatch(v, "i32"));
      // The range is tested before the cast below, since casting an out-of-range double to a
      // 32-bit integer is undefined. Unsigned values compare as integers, so 2147483647 passes and
      // 2147483648 does not; the rest compare as doubles, which hold each 32-bit integer exactly.
      if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 2147483647u : (d < -2147483648.0 || d > 2147483647.0)) {
        return fail("invalid value: " + describe(v) + ", expected i32");
      }
      return ArgValue(static_cast<std::int32_t>(d));
    }
    case ArgType::Unsigned:
      if (v.is_number_unsigned()) return ArgValue(v.get<std::uint64_t>());
      // A non-negative number can still be stored as signed, for instance when the JSON value was
      // built from an int: 5 is accepted, -5 refused. Floats are refused even when whole, unlike
      // for Integer.
      if (v.is_number_integer()) {
        if (v.get<std::int64_t>() >= 0) return ArgValue(static_cast<std::uint64_t>(v.get<std::int64_t>()));
        return fail("invalid value: " + describe(v) + ", expected u64");
      }
      return fail(mismatch(v, "u64"));
    case ArgType::StringList: {
      if (!v.is_array()) return fail(mismatch(v, "a sequence"));
      std::vector<std::string> out;
      out.reserve(v.size());
      for (const auto& item : v) {
        // One bad item refuses the whole list, and the message describes that item rather than the
        // array.
        if (!item.is_string()) return fail(mismatch(item, "a string"));
        if (has_nul(item.get_ref<const std::string&>())) return fail(kNulByteMessage);
        out.push_back(item.get<std::string>());
      }
      return ArgValue(std::move(out));
    }
    case ArgType::Any:
      return ArgValue(v);
  }
  // Reached only by a type value outside the enumerators, as each case above returns.
  return fail("unknown argument type");
}

std::string invalid_args(std::string_view key, std::string_view command, const std::string& detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail;
}

void run(const CommandDef& command, const CallPayload& payload, CommandContext& context, const Reply& reply) {
  auto args = decode_args(command, payload);
  if (!args) return reply(fail(args.error()));
  std::optional<Result<CommandValue>> answer;
  // A task's exception would end the whole program from its pool thread.
  try {
    answer.emplace(command.body(*args, context));
  } catch (const std::exception& e) {
    answer.emplace(fail("Command " + command.name + " failed: " + e.what()));
  } catch (...) {
    answer.emplace(fail("Command " + command.name + " failed"));
  }
  // Replying after the try block means an exception thrown by the callback is not caught above and
  // turned into a second reply.
  reply(std::move(*answer));
}

}  // namespace

Result<Args> decode_args(const CommandDef& command, const CallPayload& payload) {
  return decode_named(command.name, command.args, payload);
}

Result<Args> decode_named(std::string_view name, const std::vector<ArgSpec>& specs, const CallPayload& payload) {
  const std::string command(name);
  std::vector<ArgValue> values;
  values.reserve(specs.size());
  for (const ArgSpec& spec : specs) {
    // Tested inside the loop, so a command without arguments still accepts a bytes payload;
    // otherwise the first spec's key is the one named in the error.
    if (payload.bytes) {
      return fail(invalid_args(
          spec.key, command,
          "command " + command + " expected a value for key " + spec.key + " but the IPC call used a bytes payload"));
    }
    const json* value = nullptr;
    // A payload that is not an object counts as holding no keys: required arguments fail as
    // missing and optional ones as not given.
    if (payload.args.is_object()) {
      auto it = payload.args.find(spec.key);
      if (it != payload.args.end()) value = &*it;
    }
    if (value == nullptr && !spec.optional) {
      return fail(invalid_args(spec.key, command, "command " + command + " missing required key " + spec.key));
    }
    // Null for an optional argument means not given, even for type Any. Null for a required one
    // goes on to decode_one, where String answers "invalid type: null, expected a string" and Any
    // accepts it. The monostate placeholder keeps later values at the index of their spec.
    if (value == nullptr || (value->is_null() && spec.optional)) {
      values.emplace_back(std::monostate{});
      continue;
    }
    auto decoded = decode_one(spec, *value);
    if (!decoded) return fail(invalid_args(spec.key, command, decoded.error()));
    values.push_back(std::move(*decoded));
  }
  return Args(std::move(values));
}

Dispatcher::Dispatcher(std::vector<CommandDef> commands, TaskRunner run_task, TaskRunner run_long_task)
    : commands_(std::move(commands)), run_task_(std::move(run_task)), run_long_task_(std::move(run_long_task)) {}

// If two commands share a name, the first in table order wins. The pointer refers into commands_,
// so it is valid only while the dispatcher lives.
const CommandDef* Dispatcher::find(std::string_view name) const {
  for (const auto& c : commands_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& c : commands_) out.push_back(c.name);
  return out;
}

bool Dispatcher::dispatch(std::string_view name, CallPayload payload, CommandContext context, Reply reply) const {
  const CommandDef* command = find(name);
  if (command == nullptr) return false;
  if (command->runs_on == RunsOn::MainThread) {
    run(*command, payload, context, reply);
    return true;
  }
  const TaskRunner& runner = command->runs_on == RunsOn::LongTask && run_long_task_ ? run_long_task_ : run_task_;
  // The task may run after dispatch has returned, so it owns the payload, context and reply. The
  // lambda is mutable because run takes the context by non-const reference.
  runner([command, payload = std::move(payload), context = std::move(context), reply = std::move(reply)]() mutable {
    run(*command, payload, context, reply);
  });
  return true;
}

}  // namespace app_lib
