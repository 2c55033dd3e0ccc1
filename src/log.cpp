/*
 * Keeps one shared list of spdlog sinks and hands out named loggers that write to them. init
 * rebuilds the list and drops the registered loggers, so the next target call for a name makes a
 * fresh logger on the new sinks. A target call that comes before init falls back to standard
 * output alone. Both take the same mutex, since either may change the sinks and the ready flag.
 */
#include "log.h"

#include "data_dir.h"

#include <fcntl.h>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <vector>

namespace app_lib::log {
namespace {

struct State {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;
  spdlog::level::level_enum level = spdlog::level::info;
  // True once the sinks are in place, whether init or an early target call put them there.
  bool ready = false;
};

State& state() {
  static State s;
  return s;
}

constexpr const char* kPattern = "[%Y-%m-%d][%H:%M:%S][%n][%l] %v";

}  // namespace

void init(const std::filesystem::path& log_dir, spdlog::level::level_enum level) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.clear();
  s.sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  try {
    std::filesystem::create_directories(log_dir);
    // Every file the sink opens, rotations included, stays out of children.
    spdlog::file_event_handlers handlers;
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
      if (file != nullptr) fcntl(fileno(file), F_SETFD, FD_CLOEXEC);
    };
    // Each file holds at most 5 * 1024 * 1024 = 5,242,880 bytes, with up to 3 rotated files kept;
    // false means that a start appends to the current file instead of rotating it.
    s.sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((log_dir / "vask-desktop.log").string(),
                                                                             5 * 1024 * 1024, 3, false, handlers));
  } catch (const std::exception& e) {
    // Standard output is already in the list, so a failure here costs only the file.
    std::fprintf(stderr, "log file unavailable: %s\n", e.what());
  }
  for (auto& sink : s.sinks) sink->set_pattern(kPattern);
  s.level = level;
  s.ready = true;
  // Loggers copy the sink list and level when they are built, so the old ones must leave the
  // registry; a pointer a caller has kept still writes to the old sinks.
  spdlog::drop_all();
}

std::shared_ptr<spdlog::logger> target(std::string_view name) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const std::string key(name);
  // Lookup and registration happen under one lock, because spdlog throws when a name is registered
  // twice.
  if (auto existing = spdlog::get(key)) return existing;
  if (!s.ready) {
    s.sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    s.sinks.back()->set_pattern(kPattern);
    s.ready = true;
  }
  auto logger = std::make_shared<spdlog::logger>(key, s.sinks.begin(), s.sinks.end());
  logger->set_level(s.level);
  // Lines must reach a pipe or the file as they happen, not when a buffer fills.
  logger->flush_on(spdlog::level::trace);
  spdlog::register_logger(logger);
  return logger;
}

void flush() {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

std::filesystem::path default_log_dir(std::string_view identifier) {
  return std::filesystem::path(data_dir(identifier)) / "logs";
}

}  // namespace app_lib::log
