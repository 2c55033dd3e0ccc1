// The files of the last native drop onto window `main`, which the page may
// read back through the asset scheme for a short while. Nothing else on the
// disk can be read this way: only a path of that drop, only within its time,
// only a regular file (a folder is told apart, and never read).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace app_lib {

inline constexpr std::string_view kDroppedFilePath = "/__dropped";
inline constexpr std::chrono::seconds kDroppedFileLifetime{120};
// A larger drop is refused rather than held in memory whole.
inline constexpr std::uintmax_t kDroppedFileMaxBytes = 512ull * 1024 * 1024;

class DroppedFiles {
 public:
  using Clock = std::chrono::steady_clock;

  // A new drop replaces the one before.
  void record(std::vector<std::string> paths, Clock::time_point at = Clock::now());
  bool allows(const std::string& path, Clock::time_point now = Clock::now()) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  Clock::time_point at_{};
};

DroppedFiles& dropped_files();

// The decoded value of "path" in a query such as "path=%2Ftmp%2Fa.txt"; none when absent or malformed.
std::optional<std::string> dropped_query_path(std::string_view query);

struct DroppedRead {
  enum class Kind { File, Folder, Missing } kind = Kind::Missing;
  std::vector<std::uint8_t> bytes;
};

// Reads a regular file without following a final symbolic link; a folder is only reported.
DroppedRead read_dropped_file(const std::string& path);

}  // namespace app_lib
