/*
 * Keeps a JSON object in memory and moves it whole between memory and disk. load() replaces the
 * object with the parsed file, callers change it through data(), and no change reaches the disk
 * until save() dumps it through write_file_atomically. The name check stands apart: callers run it
 * before they join a name to a folder.
 */
#include "services/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bounded_json.h"

namespace app_lib::services {

StoreFile::StoreFile(std::filesystem::path path) : path_(std::move(path)) {}

Status StoreFile::load() {
  std::ifstream in(path_);
  if (!in) {
    data_ = nlohmann::json::object();
    return ok_status();
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto parsed = parse_bounded_json(ss.str());
  // The old data_ stays untouched on this path, because it is assigned after the check.
  if (parsed.is_discarded() || !parsed.is_object()) return fail("store " + path_.string() + " is not a JSON object");
  data_ = std::move(parsed);
  return ok_status();
}

Status StoreFile::save() const { return write_file_atomically(path_, data_.dump(2), 0600); }

bool valid_store_name(const std::string& name) {
  // Ruling out a leading dot also rules out "." and "..".
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Status write_file_atomically(const std::filesystem::path& path, const std::string& content, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string tmp = path.string() + ".XXXXXX";
  // mkostemp fills in the X's inside tmp, so tmp then holds the real name for unlink and rename.
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail(path.string() + ": " + std::strerror(errno));
  auto failed = [&](const char* what) {
    // The message is built first, since close and unlink may overwrite errno.
    const std::string message = path.string() + ": " + what + ": " + std::strerror(errno);
    close(fd);
    unlink(tmp.c_str());
    return fail(message);
  };
  if (fchmod(fd, mode) != 0) return failed("chmod");
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("write");
    done += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before the rename gives it the final name.
  if (fsync(fd) != 0) return failed("fsync");
  if (close(fd) != 0) {
    unlink(tmp.c_str());
    return fail(path.string() + ": close: " + std::strerror(errno));
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string message = path.string() + ": rename: " + std::strerror(errno);
    unlink(tmp.c_str());
    return fail(message);
  }
  return ok_status();
}

}  // namespace app_lib::services
