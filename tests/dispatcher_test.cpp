/*
 * Tests the way a command call travels from its name and JSON payload to an answer. decode_args
 * checks the payload against the command's argument list and gives typed access by position. The
 * dispatcher looks the name up, runs the body at once or hands it to a runner, and sends either
 * the value or an error text to the reply function. The tests pass in their own runners, so they
 * decide when a task runs and need no threads. The last tests check the program's real command
 * table for unique names and for where each command runs.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "commands/command_table.h"
#include "dispatcher.h"

namespace {

using app_lib::ArgType;
using app_lib::CallPayload;
using app_lib::CommandDef;
using app_lib::decode_args;
using nlohmann::json;

CommandDef def(std::vector<app_lib::ArgSpec> args) {
  // The body is null because these definitions are only decoded, never dispatched.
  return {"cmd", std::move(args), app_lib::RunsOn::MainThread, nullptr};
}

// Returns an empty string when decoding succeeds, so one comparison covers both outcomes.
std::string decode_error(const CommandDef& d, const json& args, bool bytes = false) {
  auto r = decode_args(d, CallPayload{args, bytes});
  return r ? "" : r.error();
}

struct TypeCase {
  ArgType type;
  json good;
  json bad;
  const char* detail;  // what the decoder says of `bad`
};

TEST(DecodeArgs, EachTypeAcceptsItsValueAndNamesTheMismatch) {
  // Wrong kinds give "invalid type", while the right kind out of range gives "invalid value":
  // 2147483648 is one past the largest i32. A whole number written as 3.0 passes as an integer,
  // but 2.5 does not. String refuses an inner NUL, which Text accepts.
  const TypeCase cases[] = {
      {ArgType::String, "text", 5, "invalid type: integer `5`, expected a string"},
      {ArgType::String, "", true, "invalid type: boolean `true`, expected a string"},
      {ArgType::Boolean, false, "true", "invalid type: string \"true\", expected a boolean"},
      {ArgType::Number, 1.5, "1.5", "invalid type: string \"1.5\", expected f64"},
      {ArgType::Number, -3, json::array(), "invalid type: sequence, expected f64"},
      {ArgType::Unsigned, 18446744073709551615ULL, -1, "invalid value: integer `-1`, expected u64"},
      {ArgType::Unsigned, 0, 1.5, "invalid type: floating point `1.5`, expected u64"},
      {ArgType::StringList, json::array({"a", "b"}), json::array({"a", 3}),
       "invalid type: integer `3`, expected a string"},
      {ArgType::StringList, json::array(), "a", "invalid type: string \"a\", expected a sequence"},
      {ArgType::String, "x", nullptr, "invalid type: null, expected a string"},
      {ArgType::String, "x", std::string("a\0b", 3), "nul byte found in provided data"},
      {ArgType::StringList, json::array({"a"}), json::array({"a", std::string("\0", 1)}),
       "nul byte found in provided data"},
      {ArgType::Text, std::string("a\0b", 3), 1, "invalid type: integer `1`, expected a string"},
      {ArgType::Integer, -2147483648LL, 2147483648LL, "invalid value: integer `2147483648`, expected i32"},
      {ArgType::Integer, 3.0, 2.5, "invalid type: floating point `2.5`, expected i32"},
      {ArgType::Integer, 0, "1", "invalid type: string \"1\", expected i32"},
  };
  for (const auto& c : cases) {
    const auto d = def({{"value", c.type}});
    EXPECT_EQ(decode_error(d, {{"value", c.good}}), "") << c.good;
    EXPECT_EQ(decode_error(d, {{"value", c.bad}}), std::string("invalid args `value` for command `cmd`: ") + c.detail)
        << c.bad;
  }
  // Any takes every JSON value as it is, null included, so null is not treated as a missing
  // argument here.
  const auto any = def({{"payload", ArgType::Any}});
  for (const json v : {json(nullptr), json(1), json::object({{"k", 1}}), json::array()}) {
    auto r = decode_args(any, CallPayload{{{"payload", v}}, false});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->any(0), v);
  }
}

TEST(DecodeArgs, MissingOptionalAndNullArguments) {
  // The third field marks an argument as optional. Positions in this list are the indexes used
  // below: path 0, cwd 1, ttlSeconds 2.
  const auto d =
      def({{"path", ArgType::String}, {"cwd", ArgType::String, true}, {"ttlSeconds", ArgType::Unsigned, true}});
  EXPECT_EQ(decode_error(d, json::object()),
            "invalid args `path` for command `cmd`: command cmd missing required key path");
  // An optional argument that is left out and one that is null have to look the same to the
  // command.
  for (const json args : {json{{"path", "p"}}, json{{"path", "p"}, {"cwd", nullptr}, {"ttlSeconds", nullptr}}}) {
    auto r = decode_args(d, CallPayload{args, false});
    ASSERT_TRUE(r) << args;
    EXPECT_FALSE(r->given(1));
    EXPECT_FALSE(r->opt_unsigned(2).has_value());
  }
  // Names the command does not declare are ignored, so the extra key causes no error.
  auto r =
      decode_args(d, CallPayload{{{"path", "p"}, {"cwd", "/tmp"}, {"ttlSeconds", 60}, {"extra", "ignored"}}, false});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->opt_str(1), "/tmp");
  EXPECT_EQ(r->opt_unsigned(2), 60u);
  // A given optional argument of the wrong type still fails, and decoding stops at the first failure.
  EXPECT_EQ(decode_error(d, {{"path", 1}, {"cwd", 2}}),
            "invalid args `path` for command `cmd`: invalid type: integer `1`, expected a string");
  // Here path is valid, so decoding goes on and reports the later argument.
  EXPECT_EQ(decode_error(d, {{"path", "p"}, {"ttlSeconds", -1}}),
            "invalid args `ttlSeconds` for command `cmd`: invalid value: integer `-1`, expected u64");
}

TEST(DecodeArgs, BytesPayloadFailsOnTheFirstArgumentOnly) {
  EXPECT_EQ(decode_error(def({{"path", ArgType::String}, {"content", ArgType::String}}), json::object(), true),
            "invalid args `path` for command `cmd`: command cmd expected a value for key path but the IPC call used a "
            "bytes payload");
  // With no arguments to decode, the kind of payload is never looked at.
  EXPECT_EQ(decode_error(def({}), json::object(), true), "");
}

TEST(Dispatcher, MatchesNamesExactlyAndRunsTasksOffTheCaller) {
  std::vector<CommandDef> commands{
      {"echo_main",
       {{"v", ArgType::String}},
       app_lib::RunsOn::MainThread,
       [](const app_lib::Args& a, app_lib::CommandContext&) -> app_lib::Result<app_lib::CommandValue> {
         return app_lib::CommandValue(a.str(0));
       }},
      {"echo_task",
       {{"v", ArgType::String}},
       app_lib::RunsOn::Task,
       [](const app_lib::Args& a, app_lib::CommandContext&) -> app_lib::Result<app_lib::CommandValue> {
         return app_lib::CommandValue(a.str(0));
       }},
  };
  // The runner only stores the tasks, so nothing marked Task runs until the test calls it.
  std::vector<std::function<void()>> queued;
  app_lib::Dispatcher dispatcher(commands, [&](std::function<void()> t) { queued.push_back(std::move(t)); });

  std::vector<std::string> answers;
  auto reply = [&](app_lib::Result<app_lib::CommandValue> r) {
    answers.push_back(r ? r->get<std::string>() : r.error());
  };
  for (const char* wrong : {"Echo_main", "echo_main ", "echo", "ECHO_TASK", ""}) {
    // An unknown name returns false and sends no reply; the answers checked below hold nothing
    // from these calls.
    EXPECT_FALSE(dispatcher.dispatch(wrong, CallPayload{{{"v", "x"}}, false}, {}, reply)) << wrong;
  }
  EXPECT_TRUE(dispatcher.dispatch("echo_main", CallPayload{{{"v", "now"}}, false}, {}, reply));
  EXPECT_EQ(answers, std::vector<std::string>{"now"});  // answered before dispatch returned
  EXPECT_TRUE(dispatcher.dispatch("echo_task", CallPayload{{{"v", "later"}}, false}, {}, reply));
  // The argument has the wrong type, yet dispatch still returns true: the name was found, and the
  // error arrives as the answer once the task runs.
  EXPECT_TRUE(dispatcher.dispatch("echo_task", CallPayload{{{"v", 1}}, false}, {}, reply));
  EXPECT_EQ(answers.size(), 1u);
  ASSERT_EQ(queued.size(), 2u);
  queued[1]();  // completion order decides answer order
  queued[0]();
  EXPECT_EQ(
      answers,
      (std::vector<std::string>{
          "now", "invalid args `v` for command `echo_task`: invalid type: integer `1`, expected a string", "later"}));
}

TEST(Dispatcher, LongTasksRunApartFromThePool) {
  auto echo = [](const app_lib::Args& a, app_lib::CommandContext&) -> app_lib::Result<app_lib::CommandValue> {
    return app_lib::CommandValue(a.str(0));
  };
  std::vector<CommandDef> commands{{"short", {{"v", ArgType::String}}, app_lib::RunsOn::Task, echo},
                                   {"long", {{"v", ArgType::String}}, app_lib::RunsOn::LongTask, echo}};
  std::vector<std::string> pool, apart;
  // Both runners execute the task at once and note that they were used, which shows where each
  // command was sent.
  app_lib::Dispatcher dispatcher(
      commands, [&](std::function<void()> t) { pool.push_back("task"), t(); },
      [&](std::function<void()> t) { apart.push_back("task"), t(); });
  std::vector<std::string> answers;
  auto reply = [&](app_lib::Result<app_lib::CommandValue> r) {
    answers.push_back(r ? r->get<std::string>() : r.error());
  };
  dispatcher.dispatch("short", CallPayload{{{"v", "a"}}, false}, {}, reply);
  dispatcher.dispatch("long", CallPayload{{{"v", "b"}}, false}, {}, reply);
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_EQ(apart.size(), 1u);
  EXPECT_EQ(answers, (std::vector<std::string>{"a", "b"}));
  // Without a runner of their own they share the pool.
  app_lib::Dispatcher shared(commands, [&](std::function<void()> t) { pool.push_back("task"), t(); });
  shared.dispatch("long", CallPayload{{{"v", "c"}}, false}, {}, reply);
  // One entry came from "short" above and the second from this call.
  EXPECT_EQ(pool.size(), 2u);
}

TEST(Dispatcher, ABodysExceptionBecomesItsAnswer) {
  std::vector<CommandDef> commands{
      {"throws",
       {},
       app_lib::RunsOn::Task,
       [](const app_lib::Args&, app_lib::CommandContext&) -> app_lib::Result<app_lib::CommandValue> {
         throw std::runtime_error("boom");
       }}};
  // The task runs inside dispatch, so an exception that escaped the command's body would surface
  // in this test instead of becoming an answer.
  app_lib::Dispatcher dispatcher(commands, [](std::function<void()> t) { t(); });
  std::vector<std::string> answers;
  dispatcher.dispatch("throws", CallPayload{}, {},
                      [&](app_lib::Result<app_lib::CommandValue> r) { answers.push_back(r ? "value" : r.error()); });
  EXPECT_EQ(answers, std::vector<std::string>{"Command throws failed: boom"});
}

TEST(CommandTable, ProgramRunsAndTheKeyringNeverHoldThePool) {
  // Checked in both directions: these commands must be long tasks, and no other command may be
  // one.
  for (const auto& c : app_lib::commands::command_table()) {
    const bool long_running = c.name == "run_command" || c.name.starts_with("credential_");
    EXPECT_EQ(c.runs_on == app_lib::RunsOn::LongTask, long_running) << c.name;
  }
}

TEST(CommandTable, NamesAreUniqueAndMainThreadOnesAreTheShortLocalWork) {
  const auto table = app_lib::commands::command_table();
  std::set<std::string> names;
  // insert reports false for a name already in the set. Commands are found by name, so two with
  // the same one could not be told apart.
  for (const auto& c : table) EXPECT_TRUE(names.insert(c.name).second) << c.name;
  const std::set<std::string> main_thread{
      "get_home_dir", "get_system_info", "running_from_dmg", "set_menu_visible", "init_cache",           "cache_put",
      "cache_get",    "cache_list",      "cache_clear",      "cache_stats",      "rtc_data_channel_send"};
  for (const auto& c : table) {
    // Both sides are compared for every command, so moving one onto the main thread fails as
    // surely as moving one off it.
    EXPECT_EQ(c.runs_on == app_lib::RunsOn::MainThread, main_thread.count(c.name) > 0) << c.name;
  }
}

}  // namespace
