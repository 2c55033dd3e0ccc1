// The page's local key-value cache: text values under a namespace and a key,
// with an optional time to live, in one SQLite file under ~/.vask. One
// connection serves the whole process; every command but init_cache holds its
// mutex from start to answer, so commands run strictly one after another.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/user_dirs.h"
#include "result.h"

namespace app_lib::commands::cache {

struct CacheEntry {
  std::int64_t id = 0;
  std::string ns;  // the `namespace` field
  std::string key;
  std::string value;
  std::int64_t created_at = 0;             // seconds since the Unix epoch
  std::optional<std::int64_t> expires_at;  // none: never expires
};

struct CacheStats {
  std::uint64_t total_entries = 0;      // expired rows not yet removed included
  std::vector<std::string> namespaces;  // ascending
  std::uint64_t size_bytes = 0;         // the main file only, not the write-ahead log
  std::string db_path;
};

// Fields in the page's order when `j` is an ordered_json.
void to_json(nlohmann::json& j, const CacheEntry& entry);
void to_json(nlohmann::ordered_json& j, const CacheEntry& entry);
void to_json(nlohmann::json& j, const CacheStats& stats);
void to_json(nlohmann::ordered_json& j, const CacheStats& stats);

// Opens <home>/.vask/cache.db and answers its path, or "already initialized"
// when it was opened before.
Result<std::string> init_cache(const std::optional<std::string>& home = user_dirs::home());

// A ttl_seconds too large for the expiry column means "as late as possible".
Status cache_put(std::string_view ns, std::string_view key, std::string_view value,
                 std::optional<std::uint64_t> ttl_seconds);

// None when there is no live entry; an entry found expired is removed.
Result<std::optional<std::string>> cache_get(std::string_view ns, std::string_view key);

// Live entries of the namespace, newest first; expired ones are removed.
Result<std::vector<CacheEntry>> cache_list(std::string_view ns);

// Answers how many rows were deleted, expired or not.
Result<std::uint64_t> cache_clear(std::string_view ns);

Result<CacheStats> cache_stats(const std::optional<std::string>& home = user_dirs::home());

// Closes the connection if it is open, so that SQLite checkpoints the log at
// quit; tests use it to start afresh. A later init_cache opens it again. Must
// not run while another thread is inside a cache command.
void close_cache();

}  // namespace app_lib::commands::cache
