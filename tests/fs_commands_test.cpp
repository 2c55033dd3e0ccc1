/*
 * Runs the file commands against real files in temporary folders and compares results, modes and
 * exact error texts with what the system itself reports. Small helpers create, read and list files
 * through plain system calls, so that the commands are not used to check themselves. Cases that
 * depend on permissions or process limits run in a forked child, which hands back its outcome as
 * text for the parent to compare. Some tests change the umask, the working directory or HOME,
 * which belong to the whole process, and restore them at the end.
 */
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_in_child.h"
#include "scoped_env.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/fs.h"
#include "commands/utf8.h"

namespace {

namespace fs = app_lib::commands::fs;
namespace utf8 = app_lib::commands::utf8;
using fs::FileEntry;

// Root passes permission checks whatever the mode, so cases that expect a refusal switch to this
// user.
constexpr uid_t kNobody = 65534;
constexpr uid_t kUserWithoutAccount = 54321;  // in no password database
// U+FFFD encoded as UTF-8, the text expected in place of an ill-formed part.
const std::string kFffd = "\xEF\xBF\xBD";

bool is_root() { return ::getuid() == 0; }

// Creates or truncates the file and leaves it with exactly the given mode. A failed ASSERT returns
// from this helper only; the calling test is marked as failed but goes on.
void put(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  // The mode applies to later opens, so even a file created with 0000 can be filled through this
  // descriptor.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  // open masks the mode with the umask and ignores it for an existing file. With umask 022, a
  // request for 0666 would create 0644; this call makes it 0666.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

std::string slurp(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The failure is returned as text, so a comparison with the expected content fails and shows the
  // reason.
  if (fd < 0) return "<unreadable: " + std::string(std::strerror(errno)) + ">";
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// Describes a symbolic link itself, not its target. If the call fails the test is marked as failed
// and a zeroed struct comes back.
struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Lists names in the order the folder yields them, which is not sorted. That order is the
// reference for ties in the listing test; other callers sort or do not care. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> raw_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::vector<std::string> names_of(const std::vector<FileEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// A fresh folder that an unprivileged user may enter; removed with all it holds.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array. It
    // creates the folder with mode 0700, which is why the mode is widened afterwards: kNobody
    // could not pass through it otherwise.
    char name[] = "/tmp/vask-fs-test-XXXXXX";
    path_ = ::mkdtemp(name);
    ::chmod(path_.c_str(), 0755);
  }
  ~TempDir() { remove_tree(path_); }
  // A copy would remove the same folder a second time, and too early for the other owner.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Creates one level only, so the parent must exist. The mode is set again after creation because
  // the umask may have cut it, as with 0777 for a folder open to all.
  std::string mkdir(std::string_view name, mode_t mode = 0755) const {
    const std::string p = *this / name;
    EXPECT_EQ(::mkdir(p.c_str(), mode), 0) << p;
    ::chmod(p.c_str(), mode);
    return p;
  }

 private:
  static void remove_tree(const std::string& path) {
    struct stat st;
    // lstat keeps the removal inside the tree: a link to a folder is unlinked like a file, and
    // what it points at is left alone.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      ::chmod(path.c_str(), 0700);  // folders a test locked must open again
      // raw_names has read the whole folder and closed it before the first removal, so deleting
      // does not disturb the reading, and deep trees do not pile up open handles.
      for (const auto& name : raw_names(path)) remove_tree(path + "/" + name);
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }

  std::string path_;
};

// Changes the working directory for the whole process and puts it back at scope end. Declare it
// after the TempDir it enters, so that the process has left the folder before it is removed.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[PATH_MAX];
    old_ = ::getcwd(buf, sizeof buf);
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() { EXPECT_EQ(::chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// Runs body in a forked child and answers the text it returned. With a uid and
// when the tests run as root, the child first becomes that user, so that
// permission checks apply to it; otherwise it keeps the current user, whom the
// same folder and file modes refuse as well.
std::string in_child(std::optional<uid_t> uid, const std::function<std::string()>& body) {
  // The body runs in the child, so changes it makes to captured variables do not reach the parent.
  // Whatever a test wants to check must be in the returned string.
  return run_in_child([&]() -> std::string {
    // The order matters: setuid comes last because, once root is given up, the process may no
    // longer change its groups. The supplementary groups are dropped so that they cannot grant
    // access. A failure returns a marker text, which then fails the caller's comparison.
    if (uid && is_root() && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) {
      return "<could not change user>";
    }
    return body();
  });
}

template <class T>
std::string error_of(const app_lib::Result<T>& result) {
  // An unexpected success becomes a text of its own, so one string comparison covers both
  // outcomes.
  return result.ok() ? "<succeeded>" : result.error();
}

// ---------------------------------------------------------------------------
// UTF-8 helpers

TEST(FsUtf8, InvalidBytesBecomeOneReplacementPerIllFormedPart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // E2 82 is a proper start of a three-byte sequence and gives one mark, whereas A0 may not follow
  // ED, so ED, A0 and 80 give three. Some literals are split because a hex escape takes in all hex
  // digits after it: "\xFFb" would be read as one escape.
  const Case cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // valid two- and four-byte sequences
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"cut \xE2\x82", "cut " + kFffd},  // a cut three-byte sequence is one part
      {"\xE2\x82"
       "x",
       kFffd + "x"},                                        // also when something follows
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xC0\xAF", kFffd + kFffd},                          // overlong
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
      {"\x80\x80", kFffd + kFffd},                          // stray continuation bytes
      {"12345678\xFF"
       "12345678",
       "12345678" + kFffd + "12345678"},  // past the eight-byte ASCII scan
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::to_text_lossy(c.bytes), c.text) << c.bytes;
    // The expected validity is derived from the row: text that needs no replacement is valid. A
    // new row holding a correctly encoded U+FFFD still fits, as it stays unchanged.
    EXPECT_EQ(utf8::is_valid(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(FsUtf8, LowerCasingIsFullUnicodeAndLocaleFree) {
  struct Case {
    std::string text;
    std::string lower;
  };
  // Lower-casing can change the byte length: İ grows from two bytes to three, and the Kelvin sign
  // shrinks from three to one. Offsets into the original do not hold in the result.
  const Case cases[] = {
      {"README.Md", "readme.md"},
      {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C", "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC"},  // ÀÉÎÕÜ
      {"\xC4\xB0", "i\xCC\x87"},                                                 // İ keeps its dot as a combining mark
      {"I", "i"},                                                                // no Turkish dotless i
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // ΣΑ: sigma not at a word end
      {"\xCE\xA3", "\xCF\x83"},                                                  // Σ alone: nothing cased before it
      {"\xCE\x91\xCE\xA3'", "\xCE\xB1\xCF\x82'"},                // ΑΣ': the apostrophe is case-ignorable
      {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},  // ΑΣΑ
      {"\xE2\x84\xAA", "k"},                                     // Kelvin sign
      {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},  // fullwidth ＡＢ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, beyond the BMP
      {"\xE1\xB2\x90", "\xE1\x83\x90"},                          // Georgian Mtavruli
      {"\xC7\x85", "\xC7\x86"},                                  // title-case ǅ
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower form of its own
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::to_lower(c.text), c.lower) << c.text;
}

// ---------------------------------------------------------------------------
// list_directory

TEST(FsListDirectory, SortsByLowerCasedNameStablyWithFoldersAndFilesMixed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, bool>> yielded;  // name, is_dir
    std::vector<std::string> expected;
  };
  // The "_x" row tells the two foldings apart: "_" is 0x5F, below "b" (0x62) but above "B" (0x42),
  // so upper-casing would put B first. É and é both fold to C3 A9 and tie, so the one yielded
  // first stays first. In the last row the eighth byte is C3, half a character, and the order is
  // decided beyond it.
  const Case cases[] = {
      {"case-insensitive and stable",
       {{"b.txt", false}, {"A", true}, {"a", false}, {"C", false}},
       {"A", "a", "b.txt", "C"}},
      {"ties keep the yield order", {{"a", false}, {"A", false}}, {"a", "A"}},
      {"lower-cased, not upper-cased", {{"B", false}, {"_x", false}}, {"_x", "B"}},
      {"a prefix sorts first", {{"ab", false}, {"a.txt", false}, {"a", false}}, {"a", "a.txt", "ab"}},
      {"UTF-8 byte order",
       {{"\xC3\xA9", false}, {"z", false}, {"\xC3\x89", false}, {"e", false}},
       {"e", "z", "\xC3\xA9", "\xC3\x89"}},
      {"full lower-casing", {{"j", false}, {"\xC4\xB0", false}, {"i", false}}, {"i", "\xC4\xB0", "j"}},
      {"the folder flag plays no part", {{"x", true}, {"X", false}, {"w", true}}, {"w", "x", "X"}},
      {"long names alike in their first eight bytes",
       {{"Report_2024_b", false},
        {"report_2024", false},
        {"REPORT_2024_A", false},
        {"report_2", false},
        {"Report_2024_a", false},
        {"report_20", false}},
       {"report_2", "report_20", "report_2024", "REPORT_2024_A", "Report_2024_a", "Report_2024_b"}},
      {"a multi-byte character across the eighth byte",
       {{"abcdefg\xC3\xA9", false}, {"abcdefg\xC3\x89x", false}, {"abcdefgz", false}},
       {"abcdefgz", "abcdefg\xC3\xA9", "abcdefg\xC3\x89x"}},
  };
  for (const auto& c : cases) {
    std::vector<FileEntry> entries;
    // The path is derived from the name, so the check after sorting can tell whether a name was
    // moved without the rest of its entry.
    for (const auto& [name, is_dir] : c.yielded) entries.push_back({name, "/d/" + name, is_dir, 1, 0});
    fs::sort_entries(entries);
    EXPECT_EQ(names_of(entries), c.expected) << c.what;
    for (const auto& e : entries) EXPECT_EQ(e.path, "/d/" + e.name) << c.what << ": fields travel together";
  }
}

TEST(FsListDirectory, ReportsEveryEntryByItsOwnMetadata) {
  TempDir dir;
  put(dir / "b.txt", "hello");
  dir.mkdir("A");
  put(dir / "a", "");
  put(dir / "C", "123");
  put(dir / ".hidden", "h");
  ASSERT_EQ(::symlink("A", (dir / "link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere/at/all", (dir / "broken-link").c_str()), 0);
  // The first element is the access time, the second the modification time, so 2000 is the value
  // to find. AT_SYMLINK_NOFOLLOW below puts it on the link, not on folder A.
  const timespec link_time[2] = {{1000, 0}, {2000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "link-to-folder").c_str(), link_time, AT_SYMLINK_NOFOLLOW), 0);

  auto listed = fs::list_directory(dir.path());
  ASSERT_TRUE(listed.ok()) << listed.error();
  // A and a tie, so they keep the order in which the folder yields them.
  const auto raw = raw_names(dir.path());
  // The order of A and a depends on the file system, so it is read from the folder instead of
  // being fixed here.
  const bool upper_first = std::find(raw.begin(), raw.end(), "A") < std::find(raw.begin(), raw.end(), "a");
  const std::vector<std::string> expected_names = {
      ".hidden", upper_first ? "A" : "a", upper_first ? "a" : "A", "b.txt", "broken-link", "C", "link-to-folder"};
  ASSERT_EQ(names_of(*listed), expected_names);

  for (const auto& e : *listed) {
    const struct stat st = lstat_of(dir / e.name);
    EXPECT_EQ(e.path, dir / e.name);
    // Only the real folder counts as one; link-to-folder must come back with is_dir false.
    EXPECT_EQ(e.is_dir, e.name == "A") << e.name;
    EXPECT_EQ(e.size, static_cast<std::uint64_t>(st.st_size)) << e.name;
    EXPECT_EQ(e.modified, std::optional<std::uint64_t>(st.st_mtim.tv_sec)) << e.name;
  }
  auto find = [&](const std::string& name) {
    // Dereferences the result without checking for the end. That holds because the ASSERT on the
    // names above has already ended the test if one is absent.
    return *std::find_if(listed->begin(), listed->end(), [&](const FileEntry& e) { return e.name == name; });
  };
  EXPECT_EQ(find("b.txt").size, 5u);
  EXPECT_EQ(find("link-to-folder").size, 1u) << "the link's own size, not its target's";
  EXPECT_EQ(find("link-to-folder").modified, std::optional<std::uint64_t>(2000)) << "the link's own time";
  // The size of a symbolic link is the length of the path it stores, here 14 bytes, so a link
  // without a target still has one.
  EXPECT_EQ(find("broken-link").size, std::strlen("nowhere/at/all"));
}

TEST(FsListDirectory, ModificationTimeBeforeTheEpochIsNone) {
  struct Case {
    timespec mtime;
    std::optional<std::uint64_t> modified;
  };
  // A timespec counts nanoseconds forward from tv_sec, so {-1, 500000000} is -0.5 s. Rounding
  // towards zero would make that 0, a time that does exist; the row expects none.
  const Case cases[] = {
      {{1700000000, 999999999}, 1700000000},  // whole seconds, not rounded up
      {{0, 0}, 0},
      {{-1, 500000000}, std::nullopt},  // half a second before the epoch
      {{-86400, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    put(dir / "f", "x");
    const timespec times[2] = {c.mtime, c.mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    // A file system may clamp times it cannot store. Reading the time back avoids blaming the
    // listing for that; the skip ends the whole test, including later rows.
    if (lstat_of(dir / "f").st_mtim.tv_sec != c.mtime.tv_sec) GTEST_SKIP() << "this file system cannot hold the time";
    auto listed = fs::list_directory(dir.path());
    ASSERT_TRUE(listed.ok()) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].modified, c.modified) << c.mtime.tv_sec;
  }
}

TEST(FsListDirectory, EntryPathsFollowHowTheFolderWasGiven) {
  TempDir dir;
  dir.mkdir("d");
  put(dir / "d/f", "");
  ScopedCwd cwd(dir.path());
  struct Case {
    std::string folder;
    std::string path;
  };
  // The folder is kept as given, relative or not, and a slash is added only where it lacks one:
  // "d" and "d/" would both give "d/f". The last row lists the temporary folder itself, whose
  // single entry is d.
  const Case cases[] = {
      {dir / "d", dir / "d/f"}, {dir / "d/", dir / "d/f"}, {"d", "d/f"}, {"./d", "./d/f"}, {".", "./d"},
  };
  for (const auto& c : cases) {
    auto listed = fs::list_directory(c.folder);
    ASSERT_TRUE(listed.ok()) << c.folder << ": " << listed.error();
    ASSERT_EQ(listed->size(), 1u) << c.folder;
    EXPECT_EQ((*listed)[0].path, c.path) << c.folder;
  }
}

TEST(FsListDirectory, InvalidBytesInNamesAreReplaced) {
  TempDir dir;
  dir.mkdir("f\xFFolder");
  put(dir / "f\xFFolder/bad\xFE.txt", "");
  auto listed = fs::list_directory(dir / "f\xFFolder");
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "bad" + kFffd + ".txt");
  // The folder part of the path is replaced as well, so this path is for display: it no longer
  // names the file on disk.
  EXPECT_EQ((*listed)[0].path, dir.path() + "/f" + kFffd + "older/bad" + kFffd + ".txt");
}

TEST(FsListDirectory, EmptyFolderListsNothing) {
  TempDir dir;
  auto listed = fs::list_directory(dir.path());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());
}

TEST(FsListDirectory, FailsWithTheFolderAndTheSystemText) {
  TempDir dir;
  put(dir / "file", "x");
  dir.mkdir("locked", 0000);
  struct Case {
    std::string path;
    std::string message;
    std::optional<uid_t> as;
  };
  // An empty user means that the current one will do. The temporary folder is open to kNobody, so
  // the refusal in the last row comes from "locked" itself.
  const Case cases[] = {
      {dir / "missing", "Failed to read directory " + (dir / "missing") + ": No such file or directory", {}},
      {dir / "file", "Failed to read directory " + (dir / "file") + ": Not a directory", {}},
      {dir / "locked", "Failed to read directory " + (dir / "locked") + ": Permission denied", kNobody},
  };
  for (const auto& c : cases) {
    const std::string message = in_child(c.as, [&] { return error_of(fs::list_directory(c.path)); });
    EXPECT_EQ(message, c.message);
  }
}

// Takes the place of the metadata call and removes the entry just before asking for it. That
// reproduces, without any timing, an entry that was yielded by the folder and is gone when it is
// examined: fstatat then fails with ENOENT.
int stat_after_removing_gone(int dir_fd, const char* name, struct stat* out) {
  const std::string_view n = name;
  if (n == "gone") ::unlinkat(dir_fd, name, 0);
  // A folder needs AT_REMOVEDIR, without which unlinkat refuses it.
  if (n == "gone-folder") ::unlinkat(dir_fd, name, AT_REMOVEDIR);
  return ::fstatat(dir_fd, name, out, AT_SYMLINK_NOFOLLOW);
}

TEST(FsListDirectory, SkipsAnEntryRemovedWhileListing) {
  TempDir dir;
  put(dir / "kept", "");
  put(dir / "gone", "");
  dir.mkdir("gone-folder");
  put(dir / "Also kept", "");
  auto listed = fs::list_directory(dir.path(), stat_after_removing_gone);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"Also kept", "kept"}));
}

// The error code is a template argument because the function must keep the signature of the
// metadata call, with no room for another parameter. Names other than "bad" get the real answer.
template <int Err>
int stat_failing_on_bad(int dir_fd, const char* name, struct stat* out) {
  if (std::string_view(name) == "bad") {
    errno = Err;
    return -1;
  }
  return ::fstatat(dir_fd, name, out, AT_SYMLINK_NOFOLLOW);
}

TEST(FsListDirectory, OtherMetadataFailuresFailTheWholeListingWithTheSystemTextAlone) {
  TempDir dir;
  put(dir / "good", "");
  put(dir / "bad", "");
  struct Case {
    fs::StatEntry stat_entry;
    std::string message;
  };
  const Case cases[] = {
      {stat_failing_on_bad<EIO>, "Input/output error"},
      {stat_failing_on_bad<EACCES>, "Permission denied"},
  };
  // The whole message is compared, so it must lack the "Failed to read directory" prefix that a
  // folder which cannot be opened gets. The readable entry "good" does not rescue the listing.
  for (const auto& c : cases) EXPECT_EQ(error_of(fs::list_directory(dir.path(), c.stat_entry)), c.message);
}

TEST(FsListDirectory, EntryJsonHasSnakeCaseFieldsInOrder) {
  const FileEntry file{"a.txt", "/d/a.txt", false, 3, 17};
  const FileEntry undated{"sub", "/d/sub", true, 4096, std::nullopt};
  // ordered_json keeps fields in the order they were added, while plain json sorts its keys. The
  // order can therefore be checked only through the former.
  EXPECT_EQ(nlohmann::ordered_json(file).dump(),
            R"({"name":"a.txt","path":"/d/a.txt","is_dir":false,"size":3,"modified":17})");
  EXPECT_EQ(nlohmann::ordered_json(undated).dump(),
            R"({"name":"sub","path":"/d/sub","is_dir":true,"size":4096,"modified":null})");
  const nlohmann::json plain = std::vector<FileEntry>{file};
  EXPECT_EQ(plain[0]["size"], 3);
  EXPECT_TRUE(plain[0]["modified"].is_number_unsigned());
}

// ---------------------------------------------------------------------------
// read_local_file

TEST(FsReadLocalFile, AnswersTheWholeContent) {
  // The repeated piece is 11 bytes long, which does not divide a power of two, so blocks of such a
  // size end at shifting places, some of them inside a character. The text stops at 1048586 bytes,
  // the first multiple of 11 to reach 1 MiB.
  std::string large;
  while (large.size() < (1u << 20)) large += "caf\xC3\xA9 \xF0\x9F\x98\x80 ";  // multi-byte across read seams
  const std::string cases[] = {"", "hello", "line one\nline two\n", large};
  for (const auto& content : cases) {
    TempDir dir;
    put(dir / "f", content);
    auto read = fs::read_local_file(dir / "f");
    ASSERT_TRUE(read.ok()) << read.error();
    // EXPECT_EQ would print both strings on a mismatch, a megabyte each for the large case; this
    // prints the size.
    EXPECT_TRUE(*read == content) << content.size() << " bytes";
  }
}

TEST(FsReadLocalFile, FollowsSymbolicLinks) {
  TempDir dir;
  put(dir / "target", "through the link");
  ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
  auto read = fs::read_local_file(dir / "link");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "through the link");
}

TEST(FsReadLocalFile, FailsWithThePathAndTheReason) {
  TempDir dir;
  dir.mkdir("folder");
  put(dir / "latin1", "caf\xE9");
  put(dir / "cut", "ok \xE2\x82");
  put(dir / "surrogate", "\xED\xA0\x80");
  put(dir / "private", "secret", 0000);
  // A FIFO without a writer would block a pool thread for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string reason;
    std::optional<uid_t> as;
  };
  // The three UTF-8 rows fail for different causes: a lead byte with nothing after it, a sequence
  // cut at the end of the file, and an encoded surrogate. The file in the last row has mode 0000,
  // which root could still read, hence the other user.
  const Case cases[] = {
      {"fifo", "not a regular file", {}},
      {"missing", "No such file or directory", {}},
      {"folder", "Is a directory", {}},
      {"latin1", "stream did not contain valid UTF-8", {}},
      {"cut", "stream did not contain valid UTF-8", {}},
      {"surrogate", "stream did not contain valid UTF-8", {}},
      {"private", "Permission denied", kNobody},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    EXPECT_EQ(in_child(c.as, [&] { return error_of(fs::read_local_file(path)); }),
              "Failed to read " + path + ": " + c.reason);
  }
}

// ---------------------------------------------------------------------------
// write_local_file

class FsWriteLocalFile : public ::testing::Test {
 protected:
  // Fixes the umask so that the mode of a new file is predictable: 0666 without 022 is 0644, which
  // the tests expect. TearDown restores it because it is shared by the whole process.
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override { ::umask(old_umask_); }

  // Leftover temp files would show as extra names.
  void expect_only(const std::string& folder, std::vector<std::string> names) {
    // Both lists are sorted, since the folder yields names in no fixed order, and must then match
    // exactly: a missing name fails as well as an extra one.
    auto raw = raw_names(folder);
    std::sort(raw.begin(), raw.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(raw, names) << folder;
  }

  TempDir dir;
  mode_t old_umask_ = 0;
};

TEST_F(FsWriteLocalFile, CreatesAFileWithTheUsualMode) {
  ASSERT_TRUE(fs::write_local_file(dir / "new.txt", "caf\xC3\xA9").ok());
  EXPECT_EQ(slurp(dir / "new.txt"), "caf\xC3\xA9");
  // The mask drops the file type bits and keeps the permissions together with the set-id and
  // sticky bits.
  EXPECT_EQ(lstat_of(dir / "new.txt").st_mode & 07777, 0644u);
  expect_only(dir.path(), {"new.txt"});
}

TEST_F(FsWriteLocalFile, CreatesMissingParentFolders) {
  ScopedCwd cwd(dir.path());
  // The cases cover several missing levels, a relative path, a name with no parent part and a
  // doubled slash. Each path is also the content written, so a file that ended up in the wrong
  // place would not match.
  const std::string cases[] = {dir / "one/two/file.txt", "rel/inner/file.txt", "bare.txt", dir / "one//three/f"};
  for (const auto& path : cases) {
    const auto written = fs::write_local_file(path, path);
    ASSERT_TRUE(written.ok()) << path << ": " << written.error();
    EXPECT_EQ(slurp(path), path);
  }
  EXPECT_TRUE(S_ISDIR(lstat_of(dir / "one/two").st_mode));
  EXPECT_TRUE(S_ISDIR(lstat_of(dir / "rel/inner").st_mode));
}

TEST_F(FsWriteLocalFile, ReplacesTheWholeContentAndKeepsTheMode) {
  // 0600 is tighter than a new file's 0644, and 0664 has the group write bit that umask 022
  // removes, so neither would survive if the mode came from file creation alone.
  const mode_t modes[] = {0600, 0640, 0755, 0664};
  for (mode_t mode : modes) {
    // The old content is longer than the new, so a write without truncation would leave its tail
    // behind.
    put(dir / "f", "a much longer old content", mode);
    ASSERT_TRUE(fs::write_local_file(dir / "f", "short").ok());
    EXPECT_EQ(slurp(dir / "f"), "short");
    EXPECT_EQ(lstat_of(dir / "f").st_mode & 07777, mode);
  }
  expect_only(dir.path(), {"f"});
}

TEST_F(FsWriteLocalFile, WritesThroughSymbolicLinksToTheirTarget) {
  dir.mkdir("sub");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points at
    std::string written;                                     // the path given
    std::string target;                                      // where the content lands
    bool target_exists;
  };
  // A relative link is resolved from the folder that holds it: sub/l3 points at "t3" and so
  // reaches sub/t3, not t3 beside sub. The dangling link has its target created.
  const Case cases[] = {
      {"absolute link", {{"abs", dir / "sub/t1"}}, dir / "abs", dir / "sub/t1", true},
      {"relative chain", {{"l1", "l2"}, {"l2", "sub/t2"}}, dir / "l1", dir / "sub/t2", true},
      {"link inside a folder", {{"sub/l3", "t3"}}, dir / "sub/l3", dir / "sub/t3", true},
      {"dangling link", {{"dangling", "sub/t4"}}, dir / "dangling", dir / "sub/t4", false},
  };
  for (const auto& c : cases) {
    if (c.target_exists) put(c.target, "old", 0640);
    for (const auto& [name, points_at] : c.links) ASSERT_EQ(::symlink(points_at.c_str(), (dir / name).c_str()), 0);
    const auto written = fs::write_local_file(c.written, "new");
    ASSERT_TRUE(written.ok()) << c.what << ": " << written.error();
    EXPECT_EQ(slurp(c.target), "new") << c.what;
    // An existing target keeps the 0640 it was given above; a newly created one gets the default
    // 0644.
    EXPECT_EQ(lstat_of(c.target).st_mode & 07777, c.target_exists ? 0640u : 0644u) << c.what;
    // The links must still be links, which fails if the write put a regular file in place of one.
    for (const auto& link : c.links) EXPECT_TRUE(S_ISLNK(lstat_of(dir / link.first).st_mode)) << c.what;
  }
  expect_only(dir / "sub", {"l3", "t1", "t2", "t3", "t4"});
}

TEST_F(FsWriteLocalFile, WritesSpecialFilesInPlace) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  std::string received;
  // Opening a FIFO for reading blocks until a writer opens it, and the other way round, so the two
  // ends need separate threads. slurp returns once the writer has closed its end.
  std::thread reader([&] { received = slurp(dir / "pipe"); });
  const auto written = fs::write_local_file(dir / "pipe", "into the pipe");
  // received belongs to the reader thread until this join and must not be read earlier.
  reader.join();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(received, "into the pipe");
  EXPECT_TRUE(S_ISFIFO(lstat_of(dir / "pipe").st_mode)) << "the pipe must not be replaced by a file";
  expect_only(dir.path(), {"pipe"});
}

TEST_F(FsWriteLocalFile, RefusedWritesKeepTheOldContent) {
  dir.mkdir("a-folder");
  put(dir / "a-folder/inside", "inside");
  put(dir / "plain", "plain old");
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  // Filled first and locked afterwards, because without root no file can be created in a 0555
  // folder. The file itself is 0666, so the refusal can come from the folder only.
  dir.mkdir("read-only-folder");
  put(dir / "read-only-folder/f", "kept", 0666);
  ::chmod((dir / "read-only-folder").c_str(), 0555);
  dir.mkdir("open-folder", 0777);
  // The reverse case: the folder would let anyone replace the file by a rename, so the refusal has
  // to come from the file's own mode.
  put(dir / "open-folder/read-only", "kept too", 0444);

  struct Case {
    const char* what;
    std::string path;
    std::string message;
    std::string check;    // a file whose content must survive
    std::string content;  // what it must still hold
    std::optional<uid_t> as;
  };
  const std::string big(8192, 'x');
  const Case cases[] = {
      {"target is a folder",
       dir / "a-folder",
       "Failed to write " + (dir / "a-folder") + ": Is a directory",
       dir / "a-folder/inside",
       "inside",
       {}},
      {"parent is a file",
       dir / "plain/child",
       "Failed to create directory: Not a directory",
       dir / "plain",
       "plain old",
       {}},
      {"deeper under a file",
       dir / "plain/a/b",
       "Failed to create directory: Not a directory",
       dir / "plain",
       "plain old",
       {}},
      {"link loop",
       dir / "loop-a",
       "Failed to write " + (dir / "loop-a") + ": Too many levels of symbolic links",
       dir / "plain",
       "plain old",
       {}},
      {"read-only folder", dir / "read-only-folder/f",
       "Failed to write " + (dir / "read-only-folder/f") + ": Permission denied", dir / "read-only-folder/f", "kept",
       kNobody},
      {"read-only file in a writable folder", dir / "open-folder/read-only",
       "Failed to write " + (dir / "open-folder/read-only") + ": Permission denied", dir / "open-folder/read-only",
       "kept too", kNobody},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_child(c.as, [&] { return error_of(fs::write_local_file(c.path, big)); }), c.message) << c.what;
    // Read by the parent, which kept its user, so the check does not depend on what kNobody may
    // see.
    EXPECT_EQ(slurp(c.check), c.content) << c.what;
  }
  // No case may leave a temporary file or a half-made folder behind, neither here nor in the
  // folders below.
  expect_only(dir.path(), {"a-folder", "plain", "loop-a", "loop-b", "read-only-folder", "open-folder"});
  expect_only(dir / "a-folder", {"inside"});
  expect_only(dir / "read-only-folder", {"f"});
  expect_only(dir / "open-folder", {"read-only"});
}

// A write that fails halfway, as on a full disk: the file-size limit cuts it off.
TEST_F(FsWriteLocalFile, AWriteThatFailsHalfwayKeepsTheOldContent) {
  put(dir / "f", "the old content");
  // The limit is set in a child because it would otherwise stay with the test process, and without
  // root a lowered hard limit cannot be raised again. SIGXFSZ ends the process by default; with it
  // ignored, the write fails with EFBIG instead.
  const std::string message = in_child({}, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // 1024 of the 4096 bytes still fit, so the failure comes after part of the content is written,
    // not at the first byte.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return error_of(fs::write_local_file(dir / "f", std::string(4096, 'n')));
  });
  EXPECT_EQ(message, "Failed to write " + (dir / "f") + ": File too large");
  EXPECT_EQ(slurp(dir / "f"), "the old content");
  expect_only(dir.path(), {"f"});
}

// ---------------------------------------------------------------------------
// file_exists, watch_directory

TEST(FsFileExists, AnswersForEveryKindOfPathAndNeverFails) {
  TempDir dir;
  put(dir / "file", "");
  dir.mkdir("folder");
  ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "broken").c_str()), 0);
  // Open until the file inside has been made, then locked by the chmod below.
  dir.mkdir("locked", 0700);
  put(dir / "locked/inside", "");
  ::chmod((dir / "locked").c_str(), 0000);
  struct Case {
    std::string path;
    bool exists;
    std::optional<uid_t> as;
  };
  // Links are followed, so the broken one counts as absent although its own entry is there. A path
  // below a plain file and an empty path are absent too, without an error.
  const Case cases[] = {
      {dir / "file", true, {}},
      {dir / "folder", true, {}},
      {dir / "link", true, {}},
      {dir / "missing", false, {}},
      {dir / "broken", false, {}},
      {dir / "file/below", false, {}},
      {"", false, {}},
      {dir / "locked/inside", false, kNobody},  // the question itself fails
  };
  for (const auto& c : cases) {
    // Both answers come from the same child and travel as one string, such as "exists|Watching: "
    // followed by the path.
    const std::string answers = in_child(c.as, [&] {
      const bool exists = fs::file_exists(c.path);
      const auto watched = fs::watch_directory(c.path);
      return std::string(exists ? "exists" : "absent") + "|" + (watched.ok() ? *watched : watched.error());
    });
    // watch_directory goes by existence alone: the row for a plain file also expects "Watching",
    // despite the wording of the other message.
    const std::string watch = c.exists ? "Watching: " + c.path : "Directory does not exist: " + c.path;
    EXPECT_EQ(answers, std::string(c.exists ? "exists" : "absent") + "|" + watch) << c.path;
  }
}

// ---------------------------------------------------------------------------
// get_home_dir

TEST(FsGetHomeDir, ComesFromHomeElseThePasswordDatabase) {
  const char* account_home = nullptr;
  if (const passwd* pw = ::getpwuid(::getuid())) account_home = pw->pw_dir;
  ASSERT_NE(account_home, nullptr);
  // Copied at once, because getpwuid returns storage that a later lookup may overwrite, and the
  // code under test may do one.
  const std::string from_account = account_home;
  struct Case {
    const char* home;  // nullptr: unset
    std::string expected;
  };
  // An empty HOME is treated like an unset one. Bytes that are not UTF-8 are replaced in the
  // answer, as in file names.
  const Case cases[] = {
      {"/home/someone", "/home/someone"},
      {"/home/b\xFFt", "/home/b" + kFffd + "t"},
      {"", from_account},
      {nullptr, from_account},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.home);
    auto dir = fs::get_home_dir();
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, c.expected);
  }
}

TEST(FsGetHomeDir, FailsWithoutHomeOrAccount) {
  // Only root can switch to another uid. For another user in_child would keep the current account,
  // and the lookup this test wants to fail would succeed.
  if (!is_root()) GTEST_SKIP() << "needs to become a user without an account";
  // Unset before the fork, so that the child inherits an environment without HOME and has just the
  // password database left to ask.
  ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(in_child(kUserWithoutAccount, [] { return error_of(fs::get_home_dir()); }),
            "Could not determine home directory");
}

}  // namespace
