// The cache commands over 10,000 entries against raw SQLite running the same
// statements on a file of its own: prepared afresh on each call, as the
// commands do, and prepared once, to show what preparing afresh costs.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/cache.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;
using namespace app_lib::commands::cache;

constexpr int kEntries = 10000;
constexpr const char* kNamespace = "bench";
const std::string kValue(64, 'v');

// The raw tables carry two indexes besides the one SQLite makes for the UNIQUE pair, so each raw
// write also pays for index upkeep. That pair is what the upsert's ON CONFLICT clause refers to.
const char* kSchema =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA busy_timeout = 5000;"
    "CREATE TABLE IF NOT EXISTS cache_entries (id INTEGER PRIMARY KEY, namespace TEXT NOT NULL, key TEXT NOT NULL,"
    " value TEXT NOT NULL, created_at INTEGER NOT NULL, expires_at INTEGER, UNIQUE(namespace, key));"
    "CREATE INDEX IF NOT EXISTS idx_cache_ns ON cache_entries(namespace);"
    "CREATE INDEX IF NOT EXISTS idx_cache_expires ON cache_entries(expires_at);";
// Once a cache is filled, every timed put finds its key present and takes the update branch. The
// row count therefore stays at kEntries, which the list benchmarks check.
const char* kUpsert =
    "INSERT INTO cache_entries (namespace, key, value, created_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(namespace, key) DO UPDATE SET value = excluded.value, created_at = excluded.created_at, "
    "expires_at = excluded.expires_at";
// Entries without an expiry are never deleted. The bound is inclusive: an entry with expires_at
// 100 is already gone when the time is 100.
const char* kExpireKey =
    "DELETE FROM cache_entries WHERE namespace = ?1 AND key = ?2 AND expires_at IS NOT NULL AND expires_at <= ?3";
const char* kSelectValue = "SELECT value FROM cache_entries WHERE namespace = ?1 AND key = ?2";
const char* kExpireNamespace =
    "DELETE FROM cache_entries WHERE namespace = ?1 AND expires_at IS NOT NULL AND expires_at <= ?2";
// No index covers created_at, so SQLite has to sort the rows. Times are whole seconds, so entries
// written within the same second come back in no promised order.
const char* kSelectNamespace =
    "SELECT id, namespace, key, value, created_at, expires_at FROM cache_entries WHERE namespace = ?1 "
    "ORDER BY created_at DESC";

// Holds "key-0" to "key-9999", built once so that making the strings stays out of the timed loops.
const std::vector<std::string>& keys() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> k;
    for (int i = 0; i < kEntries; ++i) k.push_back("key-" + std::to_string(i));
    return k;
  }();
  return all;
}

std::int64_t now() { return static_cast<std::int64_t>(time(nullptr)); }

// The process id keeps runs at the same time apart, and each name gets a folder of its own below
// it. main removes the whole tree by building the same parent path, so the two must change
// together.
fs::path bench_dir(const char* name) {
  auto dir = fs::temp_directory_path() / ("vask-cache-bench-" + std::to_string(getpid())) / name;
  fs::create_directories(dir);
  return dir;
}

// The commands' own connection, filled once.
void ensure_cache() {
  // The benchmark library may call a benchmark function several times to settle its iteration
  // count; the static initialiser makes the fill happen only once. A failed fill aborts, as
  // timings over a partial cache would mean nothing.
  static const bool ready = [] {
    if (!init_cache(bench_dir("home"))) std::abort();
    for (const auto& key : keys()) {
      if (!cache_put(kNamespace, key, kValue, std::nullopt)) std::abort();
    }
    return true;
  }();
  (void)ready;
}

// A statement either prepared on each use or kept between uses.
class Stmt {
 public:
  // Nothing is prepared here; that waits for begin(). The SQL pointer is kept, not copied, so the
  // text must outlive the object, as the string constants above do.
  Stmt(sqlite3* db, const char* sql, bool cached) : db_(db), sql_(sql), cached_(cached) {}
  ~Stmt() { sqlite3_finalize(stmt_); }

  sqlite3_stmt* begin() {
    // A kept statement is prepared on its first use only. Otherwise end() has cleared the pointer,
    // so each use prepares again.
    if (!stmt_) sqlite3_prepare_v2(db_, sql_, -1, &stmt_, nullptr);
    return stmt_;
  }
  void end() {
    if (cached_) {
      // Resetting makes the statement ready to run again but leaves its parameters bound. Clearing
      // them as well drops the pointers to caller-owned text that were bound without a copy.
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    } else {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }

 private:
  sqlite3* db_;
  const char* sql_;
  bool cached_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One connection and its five statements, either all kept or all prepared afresh. Construction
// fills it through do_put, so a kept upsert is already prepared before timing starts.
struct RawCache {
  explicit RawCache(bool cached)
      : db(open_db(cached ? "raw-kept" : "raw-fresh")),
        put(db, kUpsert, cached),
        expire_key(db, kExpireKey, cached),
        select_value(db, kSelectValue, cached),
        expire_ns(db, kExpireNamespace, cached),
        select_ns(db, kSelectNamespace, cached) {
    for (const auto& key : keys()) do_put(key);
  }
  ~RawCache() { sqlite3_close(db); }

  static sqlite3* open_db(const char* name) {
    const auto path = bench_dir(name) / "cache.db";
    // Removes any earlier database file before opening.
    fs::remove(path);
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // the same time.
    sqlite3_open_v2(path.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    return db;
  }

  // Each put is a transaction of its own, as none is opened around it. SQLITE_STATIC makes SQLite
  // read the caller's bytes in place, so they must stay unchanged until end().
  void do_put(const std::string& key) {
    auto* s = put.begin();
    sqlite3_bind_text(s, 1, kNamespace, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, kValue.data(), static_cast<int>(kValue.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 4, now());
    sqlite3_bind_null(s, 5);
    sqlite3_step(s);
    put.end();
  }

  // Runs the expiry delete for this key before the select, so even a plain read costs two
  // statements. Returns nullopt when no row is left.
  std::optional<std::string> do_get(const std::string& key) {
    const std::int64_t t = now();
    auto* e = expire_key.begin();
    sqlite3_bind_text(e, 1, kNamespace, -1, SQLITE_STATIC);
    sqlite3_bind_text(e, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(e, 3, t);
    sqlite3_step(e);
    expire_key.end();
    auto* s = select_value.begin();
    sqlite3_bind_text(s, 1, kNamespace, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    std::optional<std::string> value;
    if (sqlite3_step(s) == SQLITE_ROW) {
      value.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
    }
    // The select was stepped to its row but not to completion, so ending it also ends its read.
    // The value is copied out first because the column pointer does not outlive this call.
    select_value.end();
    return value;
  }

  std::vector<CacheEntry> do_list() {
    const std::int64_t t = now();
    auto* e = expire_ns.begin();
    sqlite3_bind_text(e, 1, kNamespace, -1, SQLITE_STATIC);
    sqlite3_bind_int64(e, 2, t);
    sqlite3_step(e);
    expire_ns.end();
    auto* s = select_ns.begin();
    sqlite3_bind_text(s, 1, kNamespace, -1, SQLITE_STATIC);
    std::vector<CacheEntry> entries;
    // Copies by byte count, so text with embedded NULs stays whole, and the copy outlives the next
    // step, which invalidates SQLite's pointer.
    const auto text = [s](int c) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    };
    while (sqlite3_step(s) == SQLITE_ROW) {
      CacheEntry entry;
      entry.id = sqlite3_column_int64(s, 0);
      entry.ns = text(1);
      entry.key = text(2);
      entry.value = text(3);
      entry.created_at = sqlite3_column_int64(s, 4);
      // A NULL read as an integer gives 0, which would look like a real expiry time, so the type
      // is checked first.
      if (sqlite3_column_type(s, 5) != SQLITE_NULL) entry.expires_at = sqlite3_column_int64(s, 5);
      entries.push_back(std::move(entry));
    }
    select_ns.end();
    return entries;
  }

  // Declared ahead of the statements because members are initialised in declaration order and each
  // Stmt takes this pointer.
  sqlite3* db;
  Stmt put, expire_key, select_value, expire_ns, select_ns;
};

// The first call builds and fills both caches, whichever is asked for. Callers do this before
// their loops, so the fill is not timed.
RawCache& raw(bool cached) {
  static RawCache fresh(false), kept(true);
  return cached ? kept : fresh;
}

void BM_CachePut(benchmark::State& state) {
  ensure_cache();
  std::size_t i = 0;
  for (auto _ : state) {
    if (!cache_put(kNamespace, keys()[i++ % kEntries], kValue, std::nullopt)) state.SkipWithError("put failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawPut(benchmark::State& state) {
  auto& cache = raw(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) cache.do_put(keys()[i++ % kEntries]);
  state.SetItemsProcessed(state.iterations());
}

void BM_CacheGet(benchmark::State& state) {
  ensure_cache();
  std::size_t i = 0;
  for (auto _ : state) {
    auto value = cache_get(kNamespace, keys()[i++ % kEntries]);
    // The outer check catches a failed call, the inner one a call that worked but found no entry.
    if (!value || !*value) state.SkipWithError("get missed");
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawGet(benchmark::State& state) {
  auto& cache = raw(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    auto value = cache.do_get(keys()[i++ % kEntries]);
    if (!value) state.SkipWithError("get missed");
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CacheList(benchmark::State& state) {
  ensure_cache();
  for (auto _ : state) {
    auto entries = cache_list(kNamespace);
    if (!entries || entries->size() != kEntries) state.SkipWithError("list incomplete");
    benchmark::DoNotOptimize(entries);
  }
  // Counts entries rather than calls: 3 iterations report 30,000 items.
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_RawList(benchmark::State& state) {
  auto& cache = raw(state.range(0));
  for (auto _ : state) {
    auto entries = cache.do_list();
    if (entries.size() != kEntries) state.SkipWithError("list incomplete");
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Argument 0: statements prepared afresh; 1: prepared once.
BENCHMARK(BM_CachePut);
BENCHMARK(BM_RawPut)->Arg(0)->Arg(1);
BENCHMARK(BM_CacheGet);
BENCHMARK(BM_RawGet)->Arg(0)->Arg(1);
BENCHMARK(BM_CacheList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Each command is paired with both raw forms: /0 prepares on every call, as the commands do,
  // while /1 also shows the cost of preparing.
  RatioReporter reporter({{"BM_CachePut", "BM_RawPut/0"},
                          {"BM_CachePut", "BM_RawPut/1"},
                          {"BM_CacheGet", "BM_RawGet/0"},
                          {"BM_CacheGet", "BM_RawGet/1"},
                          {"BM_CacheList", "BM_RawList/0"},
                          {"BM_CacheList", "BM_RawList/1"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Closes the commands' connection before its files are deleted below.
  close_cache();
  fs::remove_all(fs::temp_directory_path() / ("vask-cache-bench-" + std::to_string(getpid())));
}
