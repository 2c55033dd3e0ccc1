/*
 * Finds the user's home and standard folders from the environment, the password database and the
 * user-dirs.dirs file. standard_dirs uses the home it is given both to locate that file and to
 * expand $HOME in its lines. read_line consumes a line from the front and sets a folder only once
 * the closing quote is found, so a rejected line changes nothing and a later accepted one for the
 * same folder wins.
 */
#include "commands/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace app_lib::commands::user_dirs {

namespace {

std::optional<std::string> password_database_home() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    passwd entry;
    passwd* found = nullptr;
    const int err = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // Doubles the buffer while the record does not fit; from 1 MiB on, ERANGE falls through to the
    // failure below.
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (err != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
    // pw_dir points into the local buffer, so the text is copied out.
    return std::string(found->pw_dir);
  }
}

void skip_blanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// One line of the form  XDG_NAME_DIR="$HOME/Folder"  or  XDG_NAME_DIR="/abs/path".
// The file is written for the shell, but its readers (GLib, xdg-user-dir) take
// the text between the first and last quote as it is.
void read_line(std::string_view line, const std::optional<std::string>& home, StandardDirs& dirs) {
  skip_blanks(line);
  std::optional<std::string>* slot;
  if (take(line, "XDG_DESKTOP_DIR")) {
    slot = &dirs.desktop;
  } else if (take(line, "XDG_DOCUMENTS_DIR")) {
    slot = &dirs.documents;
  } else if (take(line, "XDG_DOWNLOAD_DIR")) {
    slot = &dirs.downloads;
  } else {
    return;
  }
  skip_blanks(line);
  if (!take(line, "=")) return;
  skip_blanks(line);
  if (!take(line, "\"")) return;
  const bool under_home = take(line, "$HOME");
  if (!under_home && !line.starts_with('/')) return;
  const auto close = line.rfind('"');
  if (close == std::string_view::npos) return;
  std::string_view value = line.substr(0, close);
  while (value.size() > 1 && value.back() == '/') value.remove_suffix(1);
  if (!under_home) {
    *slot = std::string(value);
  } else if (home) {
    // With home /home/me, "$HOME/Files/" is trimmed to "/Files" and gives /home/me/Files; "$HOME/"
    // leaves "/", which is dropped to give plain /home/me.
    if (value == "/") value = "";
    *slot = *home + (value.empty() || value.front() == '/' ? "" : "/") + std::string(value);
  }
}

}  // namespace

std::optional<std::string> home() {
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  return password_database_home();
}

StandardDirs standard_dirs(const std::optional<std::string>& home) {
  StandardDirs dirs;
  std::string config;
  // A relative value is ignored, as if the variable were unset.
  if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && env[0] == '/') {
    config = env;
  } else if (home) {
    config = *home + "/.config";
  }
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs");
    for (std::string line; std::getline(file, line);) read_line(line, home, dirs);
  }
  // Only the desktop has a fallback; the other two stay unset unless the file names them.
  if (!dirs.desktop && home) dirs.desktop = *home + "/Desktop";
  return dirs;
}

}  // namespace app_lib::commands::user_dirs
