/*
 * Tests the cache commands against a real SQLite file under a temporary home folder. The commands
 * share one connection for the whole process, so the fixture closes it around each test and gives
 * each test its own home path. Tests open the cache with init_cache and then write and read
 * through the commands. States the commands cannot produce, such as old timestamps or invalid
 * text, are written through a second, raw connection. Expiry is lazy: an expired entry stays a
 * row, and is counted, until a read or a clear removes it. The last tests cover threads,
 * descriptors and a second process that holds the write lock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/cache.h"

namespace {

namespace fs = std::filesystem;
using namespace app_lib::commands::cache;

// The escapes are the UTF-8 bytes of an em dash. The space after \x94 matters: a hex escape runs
// on as long as hex digits follow, and the c of "call" is one.
constexpr const char* kNotInitialized = "Cache not initialized \xE2\x80\x94 call init_cache first";
// The largest time a signed 64-bit SQLite integer can hold, and the value an expiry is expected to
// stop at when the sum would overflow.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max();

// Whole seconds since the Unix epoch, the unit of created_at and expires_at, so a test can bracket
// a put between two calls.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A connection of its own to the cache file, as another program would have.
class RawDb {
 public:
  // SQLITE_OPEN_CREATE is left out, so a missing file is not created here: init_cache has to have
  // run before a RawDb is made.
  explicit RawDb(const fs::path& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~RawDb() { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    // A failed ASSERT leaves only this function; the calling test records the failure and runs on.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }

  // The rows of a query, each column as text ("NULL" for null).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* stmt = nullptr;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the
    // statement does not compile, stmt stays null, the first step answers an error instead of
    // SQLITE_ROW, and the result is empty.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite gives a null pointer for SQL NULL, and its text is valid only until the next
        // step, so it is copied into the row at once.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.emplace_back(text ? text : "NULL");
      }
      out.push_back(std::move(row));
    }
    // Has to come before the destructor runs, because sqlite3_close refuses to close a connection
    // that still has an open statement.
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A connection left open by an earlier test would make init_cache answer "already initialized"
    // and keep using that test's file.
    close_cache();
    // Process id and test name keep parallel runs apart. The folder is only named here, not
    // created, so init_cache has to make it.
    home_ = fs::temp_directory_path() / ("vask-cache-test-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
  }
  void TearDown() override {
    // Closes the connection before the files below it are deleted.
    close_cache();
    fs::remove_all(home_);
  }

  // Computed from home_ on each call, so a test that changes home_ moves the expected path with
  // it.
  fs::path db_path() const { return home_ / ".vask" / "cache.db"; }

  void init() {
    auto path = init_cache(home_);
    ASSERT_TRUE(path) << path.error();
  }

  // On failure this records the error and returns an empty list, so callers check the size before
  // they index. Listing also deletes the namespace's expired rows, which changes what total()
  // answers afterwards.
  std::vector<CacheEntry> list(const std::string& ns) {
    auto entries = cache_list(ns);
    EXPECT_TRUE(entries) << entries.error();
    return entries ? *entries : std::vector<CacheEntry>{};
  }

  // Counts through cache_stats, which leaves expired rows in place, so calling it between two
  // steps does not disturb what is being counted.
  std::uint64_t total() {
    auto stats = cache_stats(home_);
    EXPECT_TRUE(stats) << stats.error();
    return stats ? stats->total_entries : 0;
  }

  fs::path home_;
};

TEST_F(CacheTest, EveryCommandBeforeInitFails) {
  const std::vector<std::pair<const char*, std::function<std::string()>>> calls = {
      {"cache_put", [] { return cache_put("ns", "k", "v", std::nullopt).error(); }},
      {"cache_get", [] { return cache_get("ns", "k").error(); }},
      {"cache_list", [] { return cache_list("ns").error(); }},
      {"cache_clear", [] { return cache_clear("ns").error(); }},
      {"cache_stats", [this] { return cache_stats(home_).error(); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), kNotInitialized) << name;
  // A command refused for lack of a connection must not create the database as a side effect.
  EXPECT_FALSE(fs::exists(db_path()));
}

TEST_F(CacheTest, InitCreatesTheFolderAndAnswersThePathOnce) {
  // Two levels that do not exist yet, so init_cache has to create every parent as well as its own
  // folder.
  home_ /= "missing/parents";
  auto first = init_cache(home_);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, db_path().string());
  EXPECT_TRUE(fs::is_regular_file(db_path()));

  // While a connection is open, a different home is ignored: the answer is the fixed text instead
  // of a path, and nothing is created there.
  auto second = init_cache(home_ / "elsewhere");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, "already initialized");
  EXPECT_FALSE(fs::exists(home_ / "elsewhere"));
}

// The cache holds the user's data: a folder and a file of their own, also
// when an older build left both readable to others.
TEST_F(CacheTest, FolderAndFileAreTheUsersAlone) {
  fs::create_directories(db_path().parent_path());
  fs::permissions(db_path().parent_path(), fs::perms(0755));
  { std::ofstream(db_path()).flush(); }
  // The file is empty, which SQLite takes as a new database, so init_cache can open it and the
  // test is about the modes alone.
  fs::permissions(db_path(), fs::perms(0644));
  auto path = init_cache(home_);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::status(db_path().parent_path()).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(db_path()).permissions(), fs::perms(0600));
  // Shows that the cache is still writable by its owner once the modes are narrowed.
  ASSERT_TRUE(cache_put("ns", "k", "v", std::nullopt));
}

TEST_F(CacheTest, FailedInitLeavesNoConnectionAndCanBeRepeated) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& home)> break_home;  // null: no home folder at all
    const char* prefix;
  };
  const Case cases[] = {
      {"no home", nullptr, "no home directory"},
      {".vask is a file",
       [](const fs::path& h) {
         // A regular file where the folder should be makes creating the folder fail.
         fs::create_directories(h);
         std::ofstream(h / ".vask") << "x";
       },
       "mkdir failed: "},
      {"cache.db is a folder", [](const fs::path& h) { fs::create_directories(h / ".vask" / "cache.db"); },
       "sqlite open: "},
      {"cache.db is not a database",
       [](const fs::path& h) {
         // SQLite reads the header only when the first statement needs it. Opening 4096 bytes of x
         // therefore succeeds, and the error appears in the schema step; a folder at that path
         // fails in the open itself.
         fs::create_directories(h / ".vask");
         std::ofstream(h / ".vask" / "cache.db") << std::string(4096, 'x');
       },
       "schema init: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    std::optional<fs::path> home;
    if (c.break_home) {
      home = home_;
      c.break_home(home_);
    }
    auto failed = init_cache(home);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with(c.prefix)) << failed.error();
    // A failed init must leave no half-open connection behind, so the next command still reports
    // the missing init.
    EXPECT_EQ(cache_get("ns", "k").error(), kNotInitialized);

    fs::remove_all(home_);
    auto repeated = init_cache(home_);
    ASSERT_TRUE(repeated) << repeated.error();
    // The answer is the path and not "already initialized", which proves that the failed call kept
    // no state.
    EXPECT_EQ(*repeated, db_path().string());
    // Without this the next case would meet an open connection, and its init_cache would succeed
    // instead of failing.
    close_cache();
  }
}

TEST_F(CacheTest, FileHasTheWriteAheadJournalTableAndIndexes) {
  init();
  RawDb raw(db_path());
  // Write-ahead mode is stored in the database file, so a second connection sees it without
  // setting it.
  EXPECT_EQ(raw.rows("PRAGMA journal_mode"), (std::vector<std::vector<std::string>>{{"wal"}}));
  // name, type, not null, primary key
  EXPECT_EQ(raw.rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('cache_entries')"),
            (std::vector<std::vector<std::string>>{{"id", "INTEGER", "0", "1"},
                                                   {"namespace", "TEXT", "1", "0"},
                                                   {"key", "TEXT", "1", "0"},
                                                   {"value", "TEXT", "1", "0"},
                                                   {"created_at", "INTEGER", "1", "0"},
                                                   {"expires_at", "INTEGER", "0", "0"}}));
  // Origin "c" marks an index made by CREATE INDEX and "u" one that SQLite made for a UNIQUE
  // constraint, hence its automatic name.
  EXPECT_EQ(raw.rows("SELECT name, \"unique\", origin FROM pragma_index_list('cache_entries') ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"idx_cache_expires", "0", "c"},
                                                   {"idx_cache_ns", "0", "c"},
                                                   {"sqlite_autoindex_cache_entries_1", "1", "u"}}));
  // Uniqueness covers the pair, so the same key may stand in two namespaces, while a second put of
  // the same pair has to rewrite the row.
  EXPECT_EQ(raw.rows("SELECT name FROM pragma_index_info('sqlite_autoindex_cache_entries_1')"),
            (std::vector<std::vector<std::string>>{{"namespace"}, {"key"}}));
}

TEST_F(CacheTest, TimeToLiveSetsTheExpiry) {
  init();
  struct Case {
    const char* key;
    std::optional<std::uint64_t> ttl;
    bool live_after_put;
    std::optional<std::int64_t> offset;  // expected expires_at - now; INT64_MAX itself for a saturated one
  };
  // The last three all end at INT64_MAX, 9223372036854775807. The largest signed value fits by
  // itself, but adding the current time overflows; the two larger ones do not even fit a signed
  // integer. A wrapped sum would be negative and the entry expired at once.
  const Case cases[] = {
      {"absent", std::nullopt, true, std::nullopt},
      {"zero", 0, false, 0},
      {"minute", 60, true, 60},
      {"max signed", static_cast<std::uint64_t>(kMaxSeconds), true, kMaxSeconds},
      {"just past signed", static_cast<std::uint64_t>(kMaxSeconds) + 1, true, kMaxSeconds},
      {"max unsigned", std::numeric_limits<std::uint64_t>::max(), true, kMaxSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The put reads the clock itself, so its created_at is only known to lie between these two
    // readings.
    const std::int64_t before = now_seconds();
    ASSERT_TRUE(cache_put("ttl", c.key, "v", c.ttl));
    const std::int64_t after = now_seconds();

    auto entries = list("ttl");
    auto found = std::find_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.key == c.key; });
    if (!c.live_after_put) {
      // With a time to live of 0, expires_at equals created_at, and an entry counts as expired
      // from that very second on.
      EXPECT_EQ(found, entries.end());  // the list itself removed it
      continue;
    }
    ASSERT_NE(found, entries.end());
    EXPECT_GE(found->created_at, before);
    EXPECT_LE(found->created_at, after);
    if (!c.offset) {
      EXPECT_FALSE(found->expires_at);
    } else if (*c.offset == kMaxSeconds) {
      EXPECT_EQ(found->expires_at, kMaxSeconds);
    } else {
      // Measured from the stored created_at and not from the test's clock, so a second that ticks
      // over during the put does no harm.
      EXPECT_EQ(found->expires_at, found->created_at + *c.offset);
    }
    auto value = cache_get("ttl", c.key);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, "v");
  }
}

TEST_F(CacheTest, ExpiredEntriesStayCountedUntilAReadRemovesThem) {
  init();
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  const Case cases[] = {
      {"get", [] { EXPECT_EQ(*cache_get("exp", "k"), std::nullopt); }},
      {"list", [] { EXPECT_TRUE(cache_list("exp")->empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Expired as soon as it is written, so the test needs no waiting.
    ASSERT_TRUE(cache_put("exp", "k", "v", 0));
    ASSERT_TRUE(cache_put("keep", "k", "v", std::nullopt));
    // The statistics do not look at expiry: the expired row and its namespace are both still
    // reported.
    EXPECT_EQ(total(), 2u);
    EXPECT_EQ(cache_stats(home_)->namespaces, (std::vector<std::string>{"exp", "keep"}));
    // Reading "exp" deletes its expired row and leaves "keep" alone, so the total falls from 2 to
    // 1.
    c.read();
    EXPECT_EQ(total(), 1u);
    EXPECT_EQ(cache_stats(home_)->namespaces, (std::vector<std::string>{"keep"}));
    // Empties the table again, since the next case also expects to start from exactly two rows.
    ASSERT_TRUE(cache_clear("keep"));
  }
}

TEST_F(CacheTest, RewriteKeepsTheIdAndTakesNewValueTimeAndExpiry) {
  init();
  // Two entries written long ago, so that a rewrite visibly moves in time.
  {
    RawDb raw(db_path());
    const std::string old = std::to_string(now_seconds() - 1000);
    // Entry a is dated 1000 seconds back and b 999, so b is the newer one and is listed first,
    // with a at index 1.
    raw.exec(
        "INSERT INTO cache_entries (namespace, key, value, created_at, expires_at) VALUES "
        "('ns', 'a', 'first', " +
        old + ", NULL), ('ns', 'b', 'other', " + old + " + 1, NULL)");
  }
  auto before = list("ns");
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].key, "b");
  const std::int64_t id_a = before[1].id;

  ASSERT_TRUE(cache_put("ns", "a", "second", 3600));
  auto after = list("ns");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].key, "a");
  // The id survives because the put updates the row in place; deleting and inserting again would
  // give a new one.
  EXPECT_EQ(after[0].id, id_a);
  EXPECT_EQ(after[0].value, "second");
  // The clock may move on by a second between the put and this check.
  EXPECT_GE(after[0].created_at, now_seconds() - 1);
  EXPECT_EQ(after[0].expires_at, after[0].created_at + 3600);

  // A rewrite without a time to live leaves an entry that never expires.
  ASSERT_TRUE(cache_put("ns", "a", "third", std::nullopt));
  auto last = list("ns");
  EXPECT_EQ(last[0].id, id_a);
  EXPECT_EQ(last[0].value, "third");
  EXPECT_FALSE(last[0].expires_at);
  EXPECT_EQ(total(), 2u);
}

TEST_F(CacheTest, ValuesReadBackExactly) {
  init();
  // The inner NUL needs the constructor with a length, since a plain literal would end at the NUL.
  // The SQL text would break the statement if values were pasted into it instead of bound.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello"},
      {"multi-byte", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
      {"inner NUL", std::string("a\0b", 3)},
      {"quotes and SQL", "'); DROP TABLE cache_entries; --"},
  };
  for (const auto& [key, value] : cases) ASSERT_TRUE(cache_put("vals", key, value, std::nullopt)) << key;
  for (const auto& [key, value] : cases) {
    auto got = cache_get("vals", key);
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(got->has_value()) << key;
    // The first dereference opens the result and the second the optional inside it.
    EXPECT_EQ(**got, value) << key;
  }
  // A key that is not there is a success with an empty optional, not an error.
  EXPECT_EQ(*cache_get("vals", "missing"), std::nullopt);
  EXPECT_EQ(*cache_get("other", "empty"), std::nullopt);
  EXPECT_EQ(list("vals").size(), std::size(cases));
}

TEST_F(CacheTest, ClearCountsAndTouchesOnlyItsNamespace) {
  init();
  ASSERT_TRUE(cache_put("a", "1", "v", std::nullopt));
  ASSERT_TRUE(cache_put("a", "2", "v", 60));
  ASSERT_TRUE(cache_put("a", "3", "v", 0));  // expired, but still a row
  ASSERT_TRUE(cache_put("b", "1", "v", std::nullopt));
  // The cases run in this order: the first clear of "a" removes all three rows, expired one
  // included, and the second finds none left.
  const std::pair<const char*, std::uint64_t> cases[] = {{"none", 0}, {"a", 3}, {"a", 0}};
  for (const auto& [ns, deleted] : cases) {
    auto count = cache_clear(ns);
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, deleted) << ns;
  }
  EXPECT_TRUE(list("a").empty());
  EXPECT_EQ(list("b").size(), 1u);
}

TEST_F(CacheTest, ListIsNewestFirstAndRecordsKeepTheirFieldOrder) {
  init();
  EXPECT_TRUE(list("empty").empty());
  {
    RawDb raw(db_path());
    // Ids and times are chosen to disagree: by time the order is 8, 9, 7, which neither ascending
    // nor descending ids would give.
    raw.exec(
        "INSERT INTO cache_entries (id, namespace, key, value, created_at, expires_at) VALUES "
        "(7, 'ns', 'old', 'x', 100, NULL), (8, 'ns', 'new', 'y', 300, 9223372036854775807), "
        "(9, 'ns', 'mid', 'z', 200, NULL), (10, 'other', 'k', 'w', 400, NULL)");
  }
  auto entries = list("ns");
  ASSERT_EQ(entries.size(), 3u);
  // ordered_json keeps the fields in the order they were written, where plain json would sort them
  // by name. A missing expiry is written as null and not left out.
  EXPECT_EQ(nlohmann::ordered_json(entries).dump(),
            R"([{"id":8,"namespace":"ns","key":"new","value":"y","created_at":300,"expires_at":9223372036854775807},)"
            R"({"id":9,"namespace":"ns","key":"mid","value":"z","created_at":200,"expires_at":null},)"
            R"({"id":7,"namespace":"ns","key":"old","value":"x","created_at":100,"expires_at":null}])");
}

TEST_F(CacheTest, StatsCountRowsListNamespacesAndMeasureTheFile) {
  init();
  for (const char* ns : {"zeta", "alpha", "mid", "alpha"}) {
    // The running total makes the keys differ (kalpha1 and kalpha3); with equal keys the second
    // "alpha" put would rewrite the first and leave 3 rows.
    ASSERT_TRUE(cache_put(ns, std::string("k") + ns + std::to_string(total()), "v", std::nullopt));
  }
  auto stats = cache_stats(home_);
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(stats->total_entries, 4u);
  EXPECT_EQ(stats->namespaces, (std::vector<std::string>{"alpha", "mid", "zeta"}));
  EXPECT_EQ(stats->db_path, db_path().string());
  // Only the main file is measured; the write-ahead log beside it does not count.
  EXPECT_EQ(stats->size_bytes, fs::file_size(db_path()));
  EXPECT_GT(stats->size_bytes, 0u);

  const std::string json = nlohmann::ordered_json(*stats).dump();
  EXPECT_EQ(json, R"({"total_entries":4,"namespaces":["alpha","mid","zeta"],"size_bytes":)" +
                      std::to_string(stats->size_bytes) + R"(,"db_path":)" + nlohmann::json(db_path().string()).dump() +
                      "}");

  EXPECT_EQ(cache_stats(std::nullopt).error(), "no home directory");
  // The size is that of a file at the path the home folder gives; none there reads as 0.
  EXPECT_EQ(cache_stats(home_ / "nowhere")->size_bytes, 0u);
}

TEST_F(CacheTest, RowsThatThePageCannotCarryAreNotAnswered) {
  init();
  {
    RawDb raw(db_path());
    // A blob keeps its type even in a TEXT column, and the casts store single bytes, e9 and ff,
    // that are not valid UTF-8 on their own.
    raw.exec(
        "INSERT INTO cache_entries (namespace, key, value, created_at) VALUES "
        "('bad', 'blob', x'00ff', 1), ('bad', 'latin1', CAST(x'e9' AS TEXT), 2), (CAST(x'ff' AS TEXT), 'k', 'v', 3)");
  }
  EXPECT_EQ(*cache_get("bad", "blob"), std::nullopt);
  EXPECT_EQ(*cache_get("bad", "latin1"), std::nullopt);
  // One unreadable row fails the whole list, whereas a get of such a row answers as if the key
  // were missing.
  auto listed = cache_list("bad");
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().starts_with("row: ")) << listed.error();
  // The namespace that is not valid text is left out of the statistics, not the count.
  auto stats = cache_stats(home_);
  EXPECT_EQ(stats->total_entries, 3u);
  EXPECT_EQ(stats->namespaces, (std::vector<std::string>{"bad"}));
}

TEST_F(CacheTest, CommandsFromManyThreadsRunOneAfterAnother) {
  init();
  constexpr int kThreads = 8, kPuts = 200;
  std::vector<std::thread> threads;
  // Threads only count their failures here, and the test's own thread checks the sum after joining
  // them.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string ns = "t" + std::to_string(t);
      for (int i = 0; i < kPuts; ++i) {
        const std::string key = std::to_string(i);
        if (!cache_put(ns, key, key, std::nullopt)) ++failures;
        auto got = cache_get(ns, key);
        // Comparing the optional with the key also counts a missing entry as a failure.
        if (!got || *got != key) ++failures;
      }
      if (cache_list(ns)->size() != kPuts) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(total(), static_cast<std::uint64_t>(kThreads * kPuts));
}

TEST_F(CacheTest, DatabaseFilesAreCloseOnExec) {
  init();
  ASSERT_TRUE(cache_put("ns", "k", "v", std::nullopt));  // opens the log and shared-memory files too
  // The links in /proc show resolved paths, so a temporary folder reached through a symbolic link
  // would never match without this.
  const std::string db = fs::canonical(db_path()).string();
  int seen = 0;
  for (const auto& fd_link : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = fs::read_symlink(fd_link.path(), ec);
    // The prefix also matches the -wal and -shm files. Descriptors that have vanished, or that
    // belong to other files, are skipped.
    if (ec || !target.string().starts_with(db)) continue;
    ++seen;
    const int fd = std::stoi(fd_link.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
  }
  EXPECT_GE(seen, 3);  // cache.db, cache.db-wal, cache.db-shm
}

// Another process holds the write lock: a put waits the whole busy time-out
// (5 s in the program) and then fails; the file stays sound.
TEST_F(CacheTest, PutWaitsForAnotherProcessesLockThenFailsWithoutHarm) {
  // The pipe go carries signals from the test to the other process, and locked carries them back.
  int go[2], locked[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(locked), 0);
  // The other process is forked before this one opens the file, so it shares
  // no SQLite state about it.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The child must drop its own copy of the write end, or its read of go would never see the end
    // of the pipe and it would hold the lock forever.
    close(go[1]);
    close(locked[0]);
    char byte;
    // Waits until the test has created the file and table. Each failing step ends with its own
    // exit code, and _exit skips the test framework's cleanup in the child.
    if (read(go[0], &byte, 1) != 1) _exit(2);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(3);
    // BEGIN IMMEDIATE takes the write lock at once, and the row stays uncommitted until COMMIT.
    if (sqlite3_exec(db,
                     "BEGIN IMMEDIATE; INSERT INTO cache_entries (namespace, key, value, created_at) "
                     "VALUES ('other', 'k', 'from the other process', 1);",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(4);
    }
    if (write(locked[1], "L", 1) != 1) _exit(5);
    while (read(go[0], &byte, 1) > 0) {
    }  // holds the lock until the test closes its end
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(rc == SQLITE_OK ? 0 : 6);
  }
  close(go[0]);
  close(locked[1]);

  init();
  ASSERT_TRUE(cache_put("ns", "before", "kept", std::nullopt));
  ASSERT_EQ(write(go[1], "G", 1), 1);
  char byte;
  // Blocks until the other process reports that it holds the lock, so the put below is certain to
  // meet it.
  ASSERT_EQ(read(locked[0], &byte, 1), 1);

  const auto start = std::chrono::steady_clock::now();
  auto put = cache_put("ns", "during", "lost", std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error(), "cache_put: database is locked");
  // A little under 5 s allows for timer rounding; the upper bound catches a put that waits the
  // time-out twice.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(8000));

  // Closing the last write end ends the child's read loop, and it then commits and exits.
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  ASSERT_TRUE(cache_put("ns", "after", "written", std::nullopt));
  EXPECT_EQ(*cache_get("other", "k"), "from the other process");
  EXPECT_EQ(*cache_get("ns", "during"), std::nullopt);
  // The three rows are "before", "after" and the other process's own; the refused put left none.
  EXPECT_EQ(total(), 3u);
  RawDb raw(db_path());
  EXPECT_EQ(raw.rows("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
}

}  // namespace
