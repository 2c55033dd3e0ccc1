// The one logging facade of the host: standard output and a log file, level
// Info, each record carrying its module path as target ("app_lib::menu").
#pragma once

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace app_lib::log {

// Sets up the sinks once. Without a usable log folder only standard output is used.
void init(const std::filesystem::path& log_dir, spdlog::level::level_enum level = spdlog::level::info);

// The logger of one target; created on first use with the shared sinks.
std::shared_ptr<spdlog::logger> target(std::string_view name);

void flush();

// Where the log file goes: $XDG_DATA_HOME/<identifier>/logs.
std::filesystem::path default_log_dir(std::string_view identifier);

}  // namespace app_lib::log
