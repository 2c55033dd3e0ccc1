/*
 * Reduces a suggested download name to a bare file name, claims a free path for it by creating an
 * empty file, and builds the event that reports the outcome. The cleaned name holds no slash, so
 * each candidate path lies directly in the given folder.
 */
#include "downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app_lib {

namespace {

// Counted in bytes. The longest suffix, " (999)", adds six, which stays below the 255-byte name
// limit usual on Linux file systems.
constexpr std::size_t kMaxNameBytes = 200;

// Cuts at a character boundary: never inside a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a first byte. With a
  // limit of 200 and a three-byte character starting at byte 199, 199 bytes are kept.
  std::size_t at = max;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

std::string trim(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (char c : suggested) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    name += c;
  }
  name = trim(std::move(name));
  // A leading dot would hide the file, and "." or ".." name no file at all.
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  // The cut can land just after a space, hence another trim.
  name = trim(cut_utf8(std::move(name), kMaxNameBytes));
  return name.empty() ? "download" : name;
}

Result<std::string> reserve_download_path(const std::string& dir, std::string_view suggested) {
  const std::string name = safe_download_name(suggested);
  const auto dot = name.find_last_of('.');
  // Splits at the last dot, so "archive.tar.gz" is next tried as "archive.tar (1).gz".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = dir + "/" + (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    // O_EXCL makes the test and the creation one step, so two downloads can't both claim a name.
    // An existing symbolic link, even a dangling one, also counts as taken.
    const int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      close(fd);
      return candidate;
    }
    // Only a taken name is worth another number; an error such as a missing folder ends the search
    // at once.
    if (errno != EEXIST) return fail("cannot create " + candidate + ": " + std::strerror(errno));
  }
  return fail("no free name for " + name + " in " + dir);
}

std::pair<std::string, nlohmann::json> download_event(const shell::DownloadReport& report) {
  if (report.ok) return {"download:finished", {{"name", report.name}, {"path", report.path}}};
  return {"download:failed", {{"name", report.name}, {"message", report.message}}};
}

}  // namespace app_lib
