// Programs run for the page: to their end with collected output, or streamed
// as events while they run. The program is started directly (no shell of ours,
// search-path lookup for a bare name), each argument passed unchanged.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events.h"
#include "result.h"

namespace app_lib::commands::shell {

struct CommandOutput {
  std::string stdout_text;     // the `stdout` field, decoded with replacement
  std::string stderr_text;     // the `stderr` field
  std::int32_t exit_code = 0;  // -1 when the program was ended by a signal
};

// Fields in the page's order when `j` is an ordered_json.
void to_json(nlohmann::json& j, const CommandOutput& output);
void to_json(nlohmann::ordered_json& j, const CommandOutput& output);

// Runs the program to its end with its standard input at end of file. Blocks
// the calling thread: call it from a task, never from the main loop. Without
// `cwd` the child starts in the host's working folder.
Result<CommandOutput> run_command(const std::string& command, const std::vector<std::string>& args,
                                  const std::optional<std::string>& cwd);

// Starts the program, with the host's own standard input, and answers its
// process id at once. One reader thread per run then emits "shell:stdout" and
// "shell:stderr" with chunks of at most 4,096 bytes of output each, and, once
// both pipes are closed and the child is reaped, exactly one "shell:exit" with
// the exit code. The reader waits for each emit to return before it reads
// again, so a slow page slows the program instead of filling memory.
Result<std::uint32_t> run_command_stream(const std::string& command, const std::vector<std::string>& args,
                                         const std::optional<std::string>& cwd, EventSink emit);

}  // namespace app_lib::commands::shell
