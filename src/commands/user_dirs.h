// The user's home and standard folders by the desktop conventions of the
// platform: $HOME, else the password database; the XDG user-dirs file. Answers
// are raw bytes, as the system holds them.
#pragma once

#include <optional>
#include <string>

namespace app_lib::commands::user_dirs {

std::optional<std::string> home();

struct StandardDirs {
  std::optional<std::string> desktop;
  std::optional<std::string> documents;
  std::optional<std::string> downloads;
};

// From $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config). The desktop falls
// back to ~/Desktop when the file names none, as GLib does; the others stay empty.
StandardDirs standard_dirs(const std::optional<std::string>& home);

}  // namespace app_lib::commands::user_dirs
