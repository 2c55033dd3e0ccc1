/*
 * Keeps text values in an SQLite table, one row per namespace and key. init_cache prepares the
 * folder and file, opens the database, runs the schema and publishes the connection through one
 * atomic pointer; until then the commands answer with an error. Each command hands a lambda to
 * with_connection, which loads the pointer, takes the mutex, refuses if an earlier holder left by
 * an exception, and then runs the SQL. cache_get and cache_list delete expired rows before they
 * select, so their SELECTs carry no time check. close_cache takes the pointer back before it
 * closes and frees the connection.
 */
#include "commands/cache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "commands/utf8.h"

namespace app_lib::commands::cache {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotInitialized = "Cache not initialized \u2014 call init_cache first";
constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

// Runs whenever init_cache opens the file, so each statement must be harmless on a database that
// already has the table. IF NOT EXISTS leaves an existing table as it is: a column added here
// would not reach files already on disk. UNIQUE(namespace, key) is the conflict target that
// kUpsert names, and without it that statement would not prepare. With busy_timeout, a statement
// that meets another process's lock retries for up to 5000 ms before it fails.
constexpr const char* kSchema =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA busy_timeout = 5000;"
    "CREATE TABLE IF NOT EXISTS cache_entries ("
    " id INTEGER PRIMARY KEY,"
    " namespace TEXT NOT NULL,"
    " key TEXT NOT NULL,"
    " value TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " expires_at INTEGER,"
    " UNIQUE(namespace, key));"
    "CREATE INDEX IF NOT EXISTS idx_cache_ns ON cache_entries(namespace);"
    "CREATE INDEX IF NOT EXISTS idx_cache_expires ON cache_entries(expires_at);";

// A second put for the same pair keeps the row and its id but replaces the other three columns. A
// put without a time to live therefore also clears an expiry set earlier.
constexpr const char* kUpsert =
    "INSERT INTO cache_entries (namespace, key, value, created_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(namespace, key) DO UPDATE SET value = excluded.value, created_at = excluded.created_at, "
    "expires_at = excluded.expires_at";
// The bound is inclusive: an entry with expires_at 100 is removed by a read at second 100. Rows
// with a NULL expiry are kept.
constexpr const char* kExpireKey =
    "DELETE FROM cache_entries WHERE namespace = ?1 AND key = ?2 AND expires_at IS NOT NULL AND expires_at <= ?3";
constexpr const char* kSelectValue = "SELECT value FROM cache_entries WHERE namespace = ?1 AND key = ?2";
constexpr const char* kExpireNamespace =
    "DELETE FROM cache_entries WHERE namespace = ?1 AND expires_at IS NOT NULL AND expires_at <= ?2";
// read_entry reads these columns by index, so the order here and its kColumns must change
// together. Rows written within the same second have equal created_at and come in no fixed order.
constexpr const char* kSelectNamespace =
    "SELECT id, namespace, key, value, created_at, expires_at FROM cache_entries WHERE namespace = ?1 "
    "ORDER BY created_at DESC";
constexpr const char* kClear = "DELETE FROM cache_entries WHERE namespace = ?1";
constexpr const char* kCount = "SELECT COUNT(*) FROM cache_entries";
constexpr const char* kNamespaces = "SELECT DISTINCT namespace FROM cache_entries ORDER BY namespace";

// Both `db` and `poisoned` are used under `mu` once the connection is published.
struct Connection {
  std::mutex mu;
  sqlite3* db = nullptr;
  bool poisoned = false;  // a holder of `mu` left by an exception
};

// Set at most once per run of the program (close_cache aside) and never freed
// while set: commands reach it without a lock of their own.
std::atomic<Connection*> g_connection{nullptr};

// Owns one prepared statement and finalizes it when the scope ends, so the early error returns
// leak nothing. Copying is deleted because two owners would finalize the same handle. Finalizing
// also matters at shutdown, since sqlite3_close refuses to close a connection that still has
// statements.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // The -1 lets SQLite read the SQL up to its terminating zero. Call it once per object: a second
  // call would overwrite the handle without finalizing the first.
  int prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// SQLITE_STATIC means SQLite keeps the pointer and takes no copy, so the text must stay alive
// until the statement has finished stepping. The length is passed explicitly, so a NUL inside the
// text does not end it.
int bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  // A null pointer would bind SQL NULL, and "" must stay "".
  return sqlite3_bind_text64(stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// The message describes the connection's most recent call, so it must be fetched before anything
// else runs on `db`. It is copied because SQLite owns the buffer.
std::string error_text(sqlite3* db) { return sqlite3_errmsg(db); }

// Wall-clock time, because expiry times are stored on disk and must still mean something after a
// restart. Changing the system clock shifts when entries expire.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

fs::path db_path_of(const std::string& home) { return fs::path(home) / ".vask" / "cache.db"; }

// A column as UTF-8 text; none for another type or invalid bytes, which the
// page's JSON could not carry.
std::optional<std::string> text_column(sqlite3_stmt* stmt, int column) {
  // The type is tested before the value is read: sqlite3_column_text would convert a number or a
  // blob to text and hide the mismatch.
  if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  // The length is asked for after sqlite3_column_text, when it counts the bytes of the UTF-8 form.
  // The copy is needed because SQLite's buffer lasts only until the next step or finalize.
  std::string text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
  if (!utf8::is_valid(text)) return std::nullopt;
  return text;
}

// Converts the current row of kSelectNamespace and stops at the first column it cannot use. The
// checks are needed because SQLite does not enforce the declared types: a blob stored in `value`
// gives "invalid column type at index 3 (value)".
Result<CacheEntry> read_entry(sqlite3_stmt* stmt) {
  static constexpr const char* kColumns[] = {"id", "namespace", "key", "value", "created_at", "expires_at"};
  const auto wrong = [](int column) {
    return fail(std::string("invalid column type at index ") + std::to_string(column) + " (" + kColumns[column] + ")");
  };
  CacheEntry entry;
  if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER) return wrong(0);
  entry.id = sqlite3_column_int64(stmt, 0);
  // Slots for columns 1 to 3, hence the `column - 1` below: column 2 fills texts[1], the key.
  std::string* texts[] = {&entry.ns, &entry.key, &entry.value};
  for (int column = 1; column <= 3; ++column) {
    auto text = text_column(stmt, column);
    if (!text) return wrong(column);
    *texts[column - 1] = std::move(*text);
  }
  if (sqlite3_column_type(stmt, 4) != SQLITE_INTEGER) return wrong(4);
  entry.created_at = sqlite3_column_int64(stmt, 4);
  switch (sqlite3_column_type(stmt, 5)) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      entry.expires_at = sqlite3_column_int64(stmt, 5);
      break;
    default:
      return wrong(5);
  }
  return entry;
}

// Marks the connection poisoned when the holder leaves by an exception, so
// that later commands refuse instead of trusting a half-done step.
class PoisonOnUnwind {
 public:
  explicit PoisonOnUnwind(bool& poisoned) : poisoned_(poisoned) {}
  ~PoisonOnUnwind() {
    // Compares with the count taken at construction instead of testing for any exception, so a
    // guard created while another exception is already unwinding is not tripped by that one.
    if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
  }

 private:
  bool& poisoned_;
  int exceptions_ = std::uncaught_exceptions();
};

// Runs `body` on the connection with its mutex held for the whole of it.
template <class Body>
auto with_connection(Body&& body) -> decltype(body(static_cast<sqlite3*>(nullptr))) {
  // The acquire load pairs with the exchange in init_cache, so a thread that sees the pointer also
  // sees its `db` field filled in.
  Connection* connection = g_connection.load(std::memory_order_acquire);
  if (!connection) return fail(kNotInitialized);
  std::lock_guard lock(connection->mu);
  if (connection->poisoned) return fail(kPoisoned);
  // Declared after the lock, so it is destroyed first and sets the flag while the mutex is still
  // held. A body that returns an error leaves normally and does not poison the connection.
  PoisonOnUnwind guard(connection->poisoned);
  return body(connection->db);
}

// One body for both JSON types. An ordered_json keeps the order of insertion, so the order of
// these assignments is the order of the fields.
template <class Json>
void entry_to_json(Json& j, const CacheEntry& e) {
  j = Json::object();
  j["id"] = e.id;
  j["namespace"] = e.ns;
  j["key"] = e.key;
  j["value"] = e.value;
  j["created_at"] = e.created_at;
  // An entry without expiry gets an explicit null, so the field is present either way.
  j["expires_at"] = e.expires_at ? Json(*e.expires_at) : Json(nullptr);
}

template <class Json>
void stats_to_json(Json& j, const CacheStats& s) {
  j = Json::object();
  j["total_entries"] = s.total_entries;
  j["namespaces"] = s.namespaces;
  j["size_bytes"] = s.size_bytes;
  j["db_path"] = s.db_path;
}

}  // namespace

void to_json(nlohmann::json& j, const CacheEntry& entry) { entry_to_json(j, entry); }
void to_json(nlohmann::ordered_json& j, const CacheEntry& entry) { entry_to_json(j, entry); }
void to_json(nlohmann::json& j, const CacheStats& stats) { stats_to_json(j, stats); }
void to_json(nlohmann::ordered_json& j, const CacheStats& stats) { stats_to_json(j, stats); }

// A repeated call succeeds without looking at `home` or the file. The connection is published
// last, after the schema has run, so a failure at an earlier step leaves the pointer null and the
// call can be tried again.
Result<std::string> init_cache(const std::optional<std::string>& home) {
  if (g_connection.load(std::memory_order_acquire)) return std::string("already initialized");
  if (!home) return fail("no home directory");
  const fs::path path = db_path_of(*home);

  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail("mkdir failed: " + ec.message());
  // The cache holds the user's data: their own folder and file, no one else's.
  // Modes are set on what exists too, since older builds made both readable.
  if (chmod(path.parent_path().c_str(), 0700) != 0) return fail("mkdir failed: " + std::string(std::strerror(errno)));
  // Creating the file before SQLite does gives it owner-only access from its first moment. SQLite
  // then gives the write-ahead log beside it the same permissions as the main file.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // errno is saved here because the close below may overwrite it; 0 means that both open and
  // fchmod succeeded.
  const int mode_error = fd < 0 ? errno : fchmod(fd, 0600) != 0 ? errno : 0;
  if (fd >= 0) close(fd);
  if (mode_error != 0) return fail("sqlite open: " + std::string(std::strerror(mode_error)));

  // SQLite's own mutex is off: the connection's mutex serialises every use.
  // SQLite opens its files close-on-exec, so children never inherit them.
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr); rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed.
    // Without one the text comes from the code alone, and sqlite3_close accepts null.
    std::string message = db ? error_text(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return fail("sqlite open: " + message);
  }
  char* error = nullptr;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases SQLite's buffer, and error_text must run
    // before the handle is closed.
    std::string message = error ? error : error_text(db);
    sqlite3_free(error);
    sqlite3_close(db);
    return fail("schema init: " + message);
  }

  auto* connection = new Connection;
  connection->db = db;
  Connection* expected = nullptr;
  // Two calls can both pass the check at the top. The exchange lets one of them store its
  // connection; the other closes its own and reports failure.
  if (!g_connection.compare_exchange_strong(expected, connection, std::memory_order_acq_rel)) {
    sqlite3_close(db);
    delete connection;
    return fail("failed to store connection");
  }
  return utf8::to_text_lossy(path.string());
}

Status cache_put(std::string_view ns, std::string_view key, std::string_view value,
                 std::optional<std::uint64_t> ttl_seconds) {
  return with_connection([&](sqlite3* db) -> Status {
    const std::int64_t now = now_seconds();
    std::optional<std::int64_t> expires_at;
    if (ttl_seconds) {
      std::int64_t sum = 0;
      // The range test must come first: a larger value would turn negative in the cast and could
      // pass the overflow test with an expiry in the past. At now = 1000, a ttl of 60 gives 1060,
      // and a ttl of 0 gives 1000, which the next read already treats as expired.
      const bool fits = *ttl_seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
                        !__builtin_add_overflow(now, static_cast<std::int64_t>(*ttl_seconds), &sum);
      expires_at = fits ? sum : std::numeric_limits<std::int64_t>::max();
    }

    Statement stmt;
    // Each step runs only if the one before gave SQLITE_OK, so `rc` keeps the first failure.
    // Success is SQLITE_DONE, which only the final step can return. The other commands chain their
    // calls the same way.
    int rc = stmt.prepare(db, kUpsert);
    if (rc == SQLITE_OK) rc = bind_text(stmt.get(), 1, ns);
    if (rc == SQLITE_OK) rc = bind_text(stmt.get(), 2, key);
    if (rc == SQLITE_OK) rc = bind_text(stmt.get(), 3, value);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt.get(), 4, now);
    if (rc == SQLITE_OK) {
      rc = expires_at ? sqlite3_bind_int64(stmt.get(), 5, *expires_at) : sqlite3_bind_null(stmt.get(), 5);
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE) return fail("cache_put: " + error_text(db));
    return ok_status();
  });
}

Result<std::optional<std::string>> cache_get(std::string_view ns, std::string_view key) {
  return with_connection([&](sqlite3* db) -> Result<std::optional<std::string>> {
    const std::int64_t now = now_seconds();
    {
      // Removes just this key if it has expired; other expired rows of the namespace stay until
      // they are read or listed. The scope finalizes the DELETE before the SELECT is prepared.
      Statement expire;
      int rc = expire.prepare(db, kExpireKey);
      if (rc == SQLITE_OK) rc = bind_text(expire.get(), 1, ns);
      if (rc == SQLITE_OK) rc = bind_text(expire.get(), 2, key);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int64(expire.get(), 3, now);
      if (rc == SQLITE_OK) rc = sqlite3_step(expire.get());
      if (rc != SQLITE_DONE) return fail("expire: " + error_text(db));
    }
    Statement select;
    if (select.prepare(db, kSelectValue) != SQLITE_OK) return fail("prepare: " + error_text(db));
    // Past this point every failure reads as "no entry".
    if (bind_text(select.get(), 1, ns) != SQLITE_OK || bind_text(select.get(), 2, key) != SQLITE_OK ||
        sqlite3_step(select.get()) != SQLITE_ROW) {
      return std::optional<std::string>();
    }
    // A stored value that is not valid UTF-8 text also comes back as none here, whereas cache_list
    // fails on such a row.
    return text_column(select.get(), 0);
  });
}

Result<std::vector<CacheEntry>> cache_list(std::string_view ns) {
  return with_connection([&](sqlite3* db) -> Result<std::vector<CacheEntry>> {
    const std::int64_t now = now_seconds();
    {
      Statement expire;
      int rc = expire.prepare(db, kExpireNamespace);
      if (rc == SQLITE_OK) rc = bind_text(expire.get(), 1, ns);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int64(expire.get(), 2, now);
      if (rc == SQLITE_OK) rc = sqlite3_step(expire.get());
      if (rc != SQLITE_DONE) return fail("expire: " + error_text(db));
    }
    Statement select;
    if (select.prepare(db, kSelectNamespace) != SQLITE_OK) return fail("prepare: " + error_text(db));
    if (bind_text(select.get(), 1, ns) != SQLITE_OK) return fail("query: " + error_text(db));

    std::vector<CacheEntry> entries;
    for (;;) {
      const int rc = sqlite3_step(select.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return fail("row: " + error_text(db));
      // One unreadable row fails the whole listing, so the caller gets either the full list or an
      // error, not a shortened list.
      auto entry = read_entry(select.get());
      if (!entry) return fail("row: " + entry.error());
      entries.push_back(std::move(*entry));
    }
    return entries;
  });
}

Result<std::uint64_t> cache_clear(std::string_view ns) {
  return with_connection([&](sqlite3* db) -> Result<std::uint64_t> {
    Statement stmt;
    int rc = stmt.prepare(db, kClear);
    if (rc == SQLITE_OK) rc = bind_text(stmt.get(), 1, ns);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE) return fail("cache_clear: " + error_text(db));
    // Counts the rows of the DELETE that just finished on this connection; the mutex keeps another
    // command's change from slipping in between. A namespace without rows gives 0.
    return static_cast<std::uint64_t>(sqlite3_changes64(db));
  });
}

Result<CacheStats> cache_stats(const std::optional<std::string>& home) {
  return with_connection([&](sqlite3* db) -> Result<CacheStats> {
    CacheStats stats;
    {
      Statement count;
      if (count.prepare(db, kCount) != SQLITE_OK || sqlite3_step(count.get()) != SQLITE_ROW) {
        return fail("count: " + error_text(db));
      }
      stats.total_entries = static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 0));
    }
    {
      Statement names;
      if (names.prepare(db, kNamespaces) != SQLITE_OK) return fail("prepare: " + error_text(db));
      // A failing step ends the list where it is; unreadable names are left out.
      while (sqlite3_step(names.get()) == SQLITE_ROW) {
        if (auto name = text_column(names.get(), 0)) stats.namespaces.push_back(std::move(*name));
      }
    }
    if (!home) return fail("no home directory");
    // The path is worked out from `home` again, not remembered from init_cache, so both calls need
    // the same `home` for the size to be that of the open file.
    const fs::path path = db_path_of(*home);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A size that cannot be read is reported as 0 and does not fail the command.
    stats.size_bytes = ec ? 0 : static_cast<std::uint64_t>(size);
    stats.db_path = utf8::to_text_lossy(path.string());
    return stats;
  });
}

void close_cache() {
  // Swapping in null first means that of two callers only one gets the pointer to free, and later
  // commands find the cache uninitialized.
  Connection* connection = g_connection.exchange(nullptr, std::memory_order_acq_rel);
  if (!connection) return;
  {
    // The inner scope releases the mutex before `delete` destroys it.
    std::lock_guard lock(connection->mu);
    sqlite3_close(connection->db);
  }
  delete connection;
}

}  // namespace app_lib::commands::cache
