#include "commands/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string_view>
#include <system_error>

#include "commands/user_dirs.h"
#include "commands/utf8.h"

namespace app_lib::commands::fs {

namespace {

constexpr int kMaxSymlinkHops = 40;  // as the kernel allows in one lookup

std::string error_text(int err) { return std::generic_category().message(err); }

// Everything before the last component, "" for a bare name.
std::string parent_of(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return {};
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos) return {};
  std::size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  return parent_end == 0 ? std::string("/") : std::string(path.substr(0, parent_end));
}

// The folder part with its slash ("" for a bare name), to resolve a relative link.
std::string_view folder_prefix(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0 or the errno of the first step that failed.
int create_directories(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    if (dir[i - 1] == '/') continue;
    const std::string prefix = dir.substr(0, i);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return errno;
    if (!is_directory(prefix)) return ENOTDIR;
  }
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Special files (pipes, devices) hold no content to lose, and renaming over
// one would replace the node itself: they are written as they are.
int write_in_place(const std::string& target, std::string_view content) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int err = write_all(fd, content);
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// A new file in folder, created with the usual 0666 so that the umask applies
// as it would to a plain create.
int create_temp(const std::string& folder, std::string& temp_path) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".vask-write-%016llx", static_cast<unsigned long long>(random()));
    temp_path = folder + name;
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the temp file, syncs it and renames it over target; closes fd.
int fill_and_place(int fd, const struct stat* old, std::string_view content, const std::string& temp_path,
                   const std::string& target) {
  Fd temp{fd};
  if (old) {
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      // Only a privileged caller can keep another owner; otherwise the file becomes the caller's.
      [[maybe_unused]] const int kept_owner = ::fchown(fd, old->st_uid, old->st_gid);
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) return errno;
  }
  if (int err = write_all(fd, content)) return err;
  if (::fsync(fd) != 0) return errno;
  temp.fd = -1;
  if (::close(fd) != 0) return errno;
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

// 0 or an errno. The target of a symbolic link is written, never the link.
int replace_file(const std::string& path, std::string_view content) {
  if (path.empty()) return ENOENT;
  std::string target = path;
  struct stat st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == kMaxSymlinkHops) return ELOOP;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(target.c_str(), link.data(), link.size())) == static_cast<ssize_t>(link.size())) {
      link.resize(link.size() * 2);
    }
    if (n < 0) return errno;
    link.resize(static_cast<std::size_t>(n));
    target = link.starts_with('/') ? link : std::string(folder_prefix(target)) + link;
  }
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(target, content);
  if (exists) {
    // A rename needs only the folder's permission; the file's own must refuse
    // a write as well, as it would without the rename.
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return errno;
    ::close(probe);
  }

  const std::string folder(folder_prefix(target));
  std::string temp_path;
  const int fd = create_temp(folder.empty() ? std::string("./") : folder, temp_path);
  if (fd < 0) return errno;
  if (int err = fill_and_place(fd, exists ? &st : nullptr, content, temp_path, target)) {
    ::unlink(temp_path.c_str());
    return err;
  }
  // Make the rename itself durable; a file system that refuses changes nothing.
  if (const Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0) {
    ::fsync(dir.fd);
  }
  return 0;
}

int stat_no_follow(int dir_fd, const char* name, struct stat* out) {
  return ::fstatat(dir_fd, name, out, AT_SYMLINK_NOFOLLOW);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Result<std::string> read_local_file(const std::string& path) {
  auto failed = [&](int err) { return fail("Failed to read " + path + ": " + error_text(err)); };
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // only regular files are read: a FIFO or a device could hold a pool
  // thread for ever.
  const Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) return failed(errno);
  const int fd = file.fd;

  struct stat st;
  if (::fstat(fd, &st) != 0) return failed(errno);
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail("Failed to read " + path + ": not a regular file");
  const std::size_t expected = static_cast<std::size_t>(st.st_size);
  // One byte beyond the expected size, so that EOF shows on the next read.
  std::string content(std::max<std::size_t>(expected + 1, 4096), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  content.resize(used);
  if (!utf8::is_valid(content)) return fail("Failed to read " + path + ": stream did not contain valid UTF-8");
  return content;
}

Status write_local_file(const std::string& path, const std::string& content) {
  if (const std::string parent = parent_of(path); !parent.empty()) {
    if (int err = create_directories(parent)) return fail("Failed to create directory: " + error_text(err));
  }
  if (int err = replace_file(path, content)) return fail("Failed to write " + path + ": " + error_text(err));
  return ok_status();
}

Result<std::vector<FileEntry>> list_directory(const std::string& path) { return list_directory(path, stat_no_follow); }

Result<std::vector<FileEntry>> list_directory(const std::string& path, StatEntry stat_entry) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) return fail("Failed to read directory " + path + ": " + error_text(errno));
  const int dir_fd = ::dirfd(dir.get());
  std::string prefix = utf8::to_text_lossy(path);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';

  std::vector<FileEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (!item) {
      if (errno != 0) return fail(error_text(errno));
      break;
    }
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (stat_entry(dir_fd, item->d_name, &st) != 0) {
      if (errno == ENOENT) continue;  // removed since the folder was read
      return fail(error_text(errno));
    }
    FileEntry& entry = entries.emplace_back();
    entry.name = utf8::to_text_lossy(name);
    entry.path = prefix + entry.name;
    entry.is_dir = S_ISDIR(st.st_mode);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    if (st.st_mtim.tv_sec >= 0) entry.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  }
  sort_entries(entries);
  return entries;
}

namespace {

// A name's lowered form, held in one buffer for all names, and its first
// eight bytes as one number that orders like the bytes.
struct SortKey {
  std::uint64_t head;
  std::uint32_t offset;
  std::uint32_t length;
  std::size_t index;
};

std::uint64_t head_of(std::string_view key) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return head;
}

void append_lowered(std::string& out, std::string_view name) {
  for (unsigned char c : name) {
    if (c >= 0x80) {
      out += utf8::to_lower(name);
      return;
    }
  }
  for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

void sort_entries(std::vector<FileEntry>& entries) {
  // Most comparisons are settled by the heads, which sit side by side in
  // memory; equal heads compare the rest of the lowered names.
  std::size_t total = 0;
  for (const auto& entry : entries) total += entry.name.size() + 2;
  std::string lowered;
  lowered.reserve(total);
  std::vector<SortKey> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = lowered.size();
    append_lowered(lowered, entries[i].name);
    const std::string_view key(lowered.data() + at, lowered.size() - at);
    keys.push_back({head_of(key), static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(key.size()), i});
  }
  const std::string_view all = lowered;
  // The index breaks ties, which makes the plain sort stable. Names hold no
  // NUL, so equal heads leave both names shorter than eight bytes and equal,
  // or both at least eight long.
  std::sort(keys.begin(), keys.end(), [all](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.length > 8 || b.length > 8) {
      const auto tail = [&](const SortKey& k) {
        const std::uint32_t skip = std::min<std::uint32_t>(8, k.length);
        return all.substr(k.offset + skip, k.length - skip);
      };
      if (const int c = tail(a).compare(tail(b)); c != 0) return c < 0;
    }
    return a.index < b.index;
  });
  // Put in place by following the permutation's cycles, without a second
  // vector of entries.
  std::vector<std::size_t> from(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) from[i] = keys[i].index;
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    FileEntry held = std::move(entries[start]);
    std::size_t at = start;
    for (std::size_t next = from[at]; next != start; next = from[at]) {
      entries[at] = std::move(entries[next]);
      from[at] = at;
      at = next;
    }
    entries[at] = std::move(held);
    from[at] = at;
  }
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> watch_directory(const std::string& path) {
  if (!file_exists(path)) return fail("Directory does not exist: " + path);
  return "Watching: " + path;
}

Result<std::string> get_home_dir() {
  auto home = user_dirs::home();
  if (!home) return fail("Could not determine home directory");
  return utf8::to_text_lossy(*home);
}

}  // namespace app_lib::commands::fs
