/*
 * Gathers machine and host facts for the page and tells whether the program runs from a mounted
 * volume. Operating system and architecture are fixed at compile time, while the host name and
 * folders are looked up on each call. Paths stay raw bytes until they are stored in SystemInfo as
 * text, and a lookup that fails becomes an empty string or an absent value, not an error.
 */
#include "commands/system.h"

#include <limits.h>
#include <unistd.h>

#include "commands/user_dirs.h"
#include "commands/utf8.h"
#include "config/app_config.h"

namespace app_lib::commands::system {

namespace {

#if defined(__linux__)
constexpr std::string_view kOs = "linux";
#elif defined(__APPLE__)
constexpr std::string_view kOs = "macos";
#else
#error "unsupported operating system"
#endif

#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#elif defined(__i386__)
constexpr std::string_view kArch = "x86";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::string_view kArch = "riscv64";
#else
#error "unsupported architecture"
#endif

std::string hostname() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less leaves the last zero untouched, so a name cut to fit still ends in NUL.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return utf8::to_text_lossy(name);
}

std::optional<std::string> as_text(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return utf8::to_text_lossy(*path);
}

std::optional<std::string> executable_path() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no NUL and cuts silently: a result that fills the buffer may be incomplete, so
  // it counts as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) == path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

SystemInfo get_system_info(std::string_view host_version) {
  SystemInfo info;
  info.os = kOs;
  info.arch = kArch;
  info.version = host_version;
  info.hostname = hostname();
  const auto home = user_dirs::home();
  info.home_dir = home ? utf8::to_text_lossy(*home) : std::string();
  const auto dirs = user_dirs::standard_dirs(home);
  info.desktop_dir = as_text(dirs.desktop);
  info.documents_dir = as_text(dirs.documents);
  info.downloads_dir = as_text(dirs.downloads);
  return info;
}

SystemInfo get_system_info() {
  // Built on the first call and then kept, so a failed build leaves the version empty for the life
  // of the process.
  static const std::string host_version = [] {
    auto config = config::build_app_config();
    return config ? config->host_version : std::string();
  }();
  return get_system_info(host_version);
}

// Byte-exact on the raw path: replacing invalid bytes could neither make nor
// break a match of these ASCII markers.
bool running_from_dmg(std::string_view executable_path) {
  return executable_path.starts_with("/Volumes/") ||
         executable_path.find("/AppTranslocation/") != std::string_view::npos;
}

bool running_from_dmg() {
  const auto path = executable_path();
  return path && running_from_dmg(*path);
}

}  // namespace app_lib::commands::system
