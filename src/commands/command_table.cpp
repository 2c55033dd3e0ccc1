/*
 * Builds the list of commands with their names, arguments, place to run and handlers. A handler in
 * this table reads its arguments by position, calls a typed function of another module and turns
 * the outcome into a JSON value, mostly through `answer`, which passes an error's text on
 * unchanged. The rows that agent_browser and voice_rtc supply are appended at the end.
 */
#include "commands/command_table.h"

#include "commands/agent_browser.h"
#include "commands/cache.h"
#include "commands/credentials.h"
#include "commands/fs.h"
#include "commands/shell.h"
#include "commands/system.h"
#include "commands/voice_rtc.h"
#include "menu.h"

namespace app_lib::commands {
namespace {

using Value = CommandValue;
// Short names that keep the rows below readable. The cache rows all use Main, so their SQLite
// work, including any wait for a lock, happens on that thread.
constexpr auto Main = RunsOn::MainThread;
constexpr auto Task = RunsOn::Task;
constexpr auto Long = RunsOn::LongTask;

ArgSpec str(const char* key) { return {key, ArgType::String}; }
// The third field marks the argument as optional; handlers read it with an `opt_` accessor, which
// can report that it is absent.
ArgSpec opt_str(const char* key) { return {key, ArgType::String, true}; }
// Text that travels with its length (file content, cache rows) may hold a NUL.
ArgSpec text(const char* key) { return {key, ArgType::Text}; }

// Turns a typed result into the command's JSON answer.
template <class T>
Result<Value> answer(Result<T> r) {
  // The value is moved into the JSON. Cache entries and statistics are converted by the to_json
  // overloads declared in cache.h, so their field names are decided there.
  if (!r) return fail(r.error());
  return Value(std::move(*r));
}

// A Status has nothing to carry, so success becomes an empty Value.
Result<Value> answer(Status s) {
  if (!s) return fail(s.error());
  return Value();
}

}  // namespace

// Each row ties its argument list to its handler by position: in cache_put, index 3 is
// "ttlSeconds" because it is listed fourth. Inserting or moving an argument means renumbering the
// handler, and the accessor must suit the declared type.
std::vector<CommandDef> command_table() {
  std::vector<CommandDef> table{
      {"read_local_file",
       {str("path")},
       Task,
       [](const Args& a, CommandContext&) { return answer(fs::read_local_file(a.str(0))); }},
      {"write_local_file",
       {str("path"), text("content")},
       Task,
       [](const Args& a, CommandContext&) { return answer(fs::write_local_file(a.str(0), a.str(1))); }},
      {"list_directory",
       {str("path")},
       Task,
       [](const Args& a, CommandContext&) { return answer(fs::list_directory(a.str(0))); }},
      {"file_exists",
       {str("path")},
       Task,
       [](const Args& a, CommandContext&) -> Result<Value> { return Value(fs::file_exists(a.str(0))); }},
      {"get_home_dir", {}, Main, [](const Args&, CommandContext&) { return answer(fs::get_home_dir()); }},
      {"watch_directory",
       {str("path")},
       Task,
       [](const Args& a, CommandContext&) { return answer(fs::watch_directory(a.str(0))); }},
      {"run_command",
       {str("command"), {"args", ArgType::StringList}, opt_str("cwd")},
       Long,
       [](const Args& a, CommandContext&) { return answer(shell::run_command(a.str(0), a.strings(1), a.opt_str(2))); }},
      {"run_command_stream",
       {str("command"), {"args", ArgType::StringList}, opt_str("cwd")},
       Task,
       [](const Args& a, CommandContext& c) {
         // Takes the same arguments as run_command but also hands over the context's `emit`, and
         // it runs as Task where run_command runs as Long.
         return answer(shell::run_command_stream(a.str(0), a.strings(1), a.opt_str(2), c.emit));
       }},
      {"get_system_info",
       {},
       Main,
       [](const Args&, CommandContext&) -> Result<Value> { return Value(system::get_system_info()); }},
      {"running_from_dmg",
       {},
       Main,
       [](const Args&, CommandContext&) -> Result<Value> { return Value(system::running_from_dmg()); }},
      {"set_menu_visible",
       {{"visible", ArgType::Boolean}},
       Main,
       [](const Args& a, CommandContext& c) -> Result<Value> {
         // Needs `c.app` to be set, as it is dereferenced here. The call's outcome is not
         // reported, so the answer is an empty Value.
         menu::set_menu_visible(*c.app, a.boolean(0));
         return Value();
       }},
      {"init_cache", {}, Main, [](const Args&, CommandContext&) { return answer(cache::init_cache()); }},
      {"cache_put",
       {text("namespace"), text("key"), text("value"), {"ttlSeconds", ArgType::Unsigned, true}},
       Main,
       [](const Args& a, CommandContext&) {
         // When ttlSeconds is left out, the optional is empty and the entry is stored without an
         // expiry.
         return answer(cache::cache_put(a.str(0), a.str(1), a.str(2), a.opt_unsigned(3)));
       }},
      {"cache_get",
       {text("namespace"), text("key")},
       Main,
       [](const Args& a, CommandContext&) -> Result<Value> {
         // Unpacked by hand because the result has two layers: an error outside and a possibly
         // missing value inside. A miss answers an empty Value, while a stored "" answers an empty
         // string, so the page can tell them apart.
         auto r = cache::cache_get(a.str(0), a.str(1));
         if (!r) return fail(r.error());
         return *r ? Value(**r) : Value();
       }},
      {"cache_list",
       {text("namespace")},
       Main,
       [](const Args& a, CommandContext&) { return answer(cache::cache_list(a.str(0))); }},
      {"cache_clear",
       {text("namespace")},
       Main,
       [](const Args& a, CommandContext&) { return answer(cache::cache_clear(a.str(0))); }},
      {"cache_stats", {}, Main, [](const Args&, CommandContext&) { return answer(cache::cache_stats()); }},
      {"credential_get",
       {str("account")},
       Long,
       [](const Args& a, CommandContext&) -> Result<Value> {
         // An account without a stored secret answers an empty Value, not an error. The credential
         // rows run as Long; the libsecret calls behind them block until the keyring service
         // replies, which can include waiting for the user to unlock it.
         auto r = credentials::credential_get(a.str(0));
         if (!r) return fail(r.error());
         return *r ? Value(**r) : Value();
       }},
      {"credential_set",
       {str("account"), str("secret")},
       Long,
       [](const Args& a, CommandContext&) { return answer(credentials::credential_set(a.str(0), a.str(1))); }},
      {"credential_delete",
       {str("account")},
       Long,
       [](const Args& a, CommandContext&) { return answer(credentials::credential_delete(a.str(0))); }},
  };
  // The returned vector lives until its loop ends, so its elements can be moved out instead of
  // copied. Names are not checked for duplicates here.
  for (auto& def : agent_browser::command_defs()) table.push_back(std::move(def));
  for (auto& def : voice_rtc::command_defs()) table.push_back(std::move(def));
  return table;
}

}  // namespace app_lib::commands
