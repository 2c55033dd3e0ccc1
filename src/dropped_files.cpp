/*
 * Remembers the paths of the latest drop with its time, extracts a path from a query string and
 * reads that path's bytes. read_dropped_file does not consult the record, so a caller must ask
 * allows first, with the same decoded path. The record is one process-wide object behind a mutex,
 * so recording and checking may happen on different threads.
 */
#include "dropped_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace app_lib {

void DroppedFiles::record(std::vector<std::string> paths, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  paths_ = std::move(paths);
  at_ = at;
}

bool DroppedFiles::allows(const std::string& path, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  // Exactly 120 seconds after the drop still passes; a time before the drop does not.
  if (now < at_ || now - at_ > kDroppedFileLifetime) return false;
  // Paths compare as plain text, so "/tmp/./a" does not match a recorded "/tmp/a".
  return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
}

DroppedFiles& dropped_files() {
  static DroppedFiles files;
  return files;
}

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Two digits must follow the percent sign: "%4" is refused, while "%2F" gives 2 * 16 + 15 =
      // 47, a slash.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex(text[i + 1]);
      const int lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  // A NUL, written %00, would end the path early in c_str(), and the file opened would not be the
  // one that was checked.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> dropped_query_path(std::string_view query) {
  if (query.starts_with('?')) query.remove_prefix(1);
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view part = query.substr(0, end);
    if (part.starts_with("path=")) {
      auto path = decode(part.substr(5));
      // The first "path=" part decides: if it is malformed, empty or relative, later ones are not
      // tried.
      if (!path || path->empty() || (*path)[0] != '/') return std::nullopt;
      return path;
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

DroppedRead read_dropped_file(const std::string& path) {
  DroppedRead read;
  struct stat info {};
  // lstat looks at a link itself, so a symbolic link is neither folder nor regular file and stays
  // Missing.
  if (lstat(path.c_str(), &info) != 0) return read;
  if (S_ISDIR(info.st_mode)) {
    read.kind = DroppedRead::Kind::Folder;
    return read;
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kDroppedFileMaxBytes) return read;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return read;
  // The file may have been swapped for something else since the check above.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) > kDroppedFileMaxBytes) {
    close(fd);
    return read;
  }
  read.bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < read.bytes.size()) {
    const ssize_t n = ::read(fd, read.bytes.data() + done, read.bytes.size() - done);
    if (n < 0) {
      close(fd);
      // A fresh result drops the bytes read so far and reports Missing.
      return DroppedRead{};
    }
    // The file became shorter after fstat; what was read is kept, and the resize below removes the
    // unfilled rest.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  read.bytes.resize(done);
  read.kind = DroppedRead::Kind::File;
  return read;
}

}  // namespace app_lib
