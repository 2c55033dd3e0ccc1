/*
 * Checks what the system commands report about the host: whether a program path lies on a mounted
 * disk image, and the build, host name and user folders that get_system_info gathers. Since those
 * answers depend on process-wide state, each test first arranges it: environment variables through
 * ScopedEnv, files in a temporary folder, and host name or user inside a forked child. The
 * expected values are then compared with a fresh call, so the state has to be in place before
 * get_system_info runs.
 */
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_in_child.h"
#include "scoped_env.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "commands/system.h"
#include "config/app_config.h"

namespace {

namespace sys = app_lib::commands::system;
using sys::SystemInfo;

// U+FFFD in UTF-8, the three bytes expected in place of an invalid one.
const std::string kFffd = "\xEF\xBF\xBD";

class TempDir {
 public:
  // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
  // pointer to a literal.
  TempDir() {
    char name[] = "/tmp/vask-system-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// A failed EXPECT inside the body would be counted only in the child and lost when it exits.
// Bodies therefore return text, and the parent does the checking.
std::string in_child(const std::function<std::string()>& body) { return run_in_child(body); }

// "/Volumes/" counts only at the very start of the path, while "/AppTranslocation/" counts at any
// depth. Both need their closing slash and exact case.
TEST(SystemRunningFromDmg, MountedVolumesAndTranslocatedCopiesOnly) {
  struct Case {
    std::string path;
    bool from_dmg;
  };
  const Case cases[] = {
      {"/Volumes/Vask/Vask.app/Contents/MacOS/vask-desktop", true},
      {"/Volumes/x", true},
      {"/Applications/Vask.app/Contents/MacOS/vask-desktop", false},
      {"/Users/me/Volumes/Vask.app/Contents/MacOS/vask-desktop", false},  // "Volumes" deeper in the path
      {"/Volumes", false},                                                // the folder itself, no slash after
      {"Volumes/Vask.app", false},
      {"/volumes/Vask.app", false},  // case-sensitive
      {"/private/var/folders/xy/T/AppTranslocation/1A2B/d/Vask.app/Contents/MacOS/vask-desktop", true},
      {"/AppTranslocation/", true},
      {"/x/AppTranslocation", false},
      {"/x/apptranslocation/y", false},
      {"/usr/local/bin/vask-desktop", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::running_from_dmg(c.path), c.from_dmg) << c.path;
}

TEST(SystemRunningFromDmg, TheTestProgramRunsFromTheBuildTree) { EXPECT_FALSE(sys::running_from_dmg()); }

TEST(SystemInfo, NamesTheBuildAndTheHostVersion) {
  const SystemInfo info = sys::get_system_info();
  EXPECT_EQ(info.os, "linux");
#if defined(__x86_64__)
  EXPECT_EQ(info.arch, "x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(info.arch, "aarch64");
#endif
  // The host's own version, not the application's.
  const auto config = app_lib::config::build_app_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(info.version, "0.5.65");
  EXPECT_NE(info.version, config->version);
  EXPECT_EQ(sys::get_system_info("1.2.3").version, "1.2.3");
}

TEST(SystemInfo, HostNameAsTheSystemReportsIt) {
  // gethostname may leave out the final NUL when it truncates. The zeroed array with one byte held
  // back from the call keeps the name terminated either way.
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(sys::get_system_info().hostname, name);

  struct Case {
    std::string set;
    std::string reported;
  };
  // The literal after \xFF is split because a hex escape takes every hex digit that follows, and
  // the 7 would become part of it.
  const Case cases[] = {
      {"vask-test-host", "vask-test-host"},
      {"", ""},  // none at all: the empty text, and the command still answers
      {"box\xFF"
       "7",
       "box" + kFffd + "7"},
  };
  for (const auto& c : cases) {
    // The new UTS namespace gives the child a host name of its own; without it sethostname would
    // rename the whole machine. Both calls need privileges, so a refusal comes back as a marker
    // text and skips the test.
    const std::string reported = in_child([&]() -> std::string {
      if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(c.set.data(), c.set.size()) != 0) return "<no namespace>";
      const SystemInfo info = sys::get_system_info();
      // With the separator and the system name added, an empty host name gives "|linux", which
      // can't be confused with the empty text of a child that died early.
      return info.hostname + "|" + info.os;
    });
    if (reported == "<no namespace>") GTEST_SKIP() << "cannot set a host name in a namespace of its own here";
    EXPECT_EQ(reported, c.reported + "|linux") << c.set;
  }
}

TEST(SystemInfo, FoldersFromTheUserDirsFile) {
  TempDir tmp;
  const std::string home = tmp / "home";
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(tmp / "config");
  ScopedEnv home_env("HOME", home.c_str());

  // kSet points XDG_CONFIG_HOME at the temporary config folder, kUnset removes it, and kRelative
  // sets it to "config". In the last two cases the file is written under ~/.config, where it is
  // expected to be found.
  enum class ConfigHome { kSet, kUnset, kRelative };
  struct Case {
    const char* what;
    std::optional<std::string> file;  // user-dirs.dirs, where XDG_CONFIG_HOME points
    ConfigHome config_home;
    // An empty optional means that no folder may be reported, which differs from an empty text.
    std::optional<std::string> desktop, documents, downloads;  // "~" stands for the home folder
  };
  const Case cases[] = {
      {"no file: only the desktop has a default", std::nullopt, ConfigHome::kSet, "~/Desktop", {}, {}},
      {"the usual file",
       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n",
       ConfigHome::kSet, "~/Schreibtisch", "~/Dokumente", "~/Downloads"},
      {"absolute paths, trailing slashes", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\nXDG_DOWNLOAD_DIR=\"/srv/dl\"\n",
       ConfigHome::kSet, "~/Desktop", "/srv/docs", "/srv/dl"},
      {"comments, blanks, relative values, the last line wins",
       "# XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n  XDG_DOCUMENTS_DIR = \"$HOME/first\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/second\"\nXDG_DOWNLOAD_DIR=\"relative/dl\"\nXDG_DESKTOP_DIR=$HOME/unquoted\n",
       ConfigHome::kSet,
       "~/Desktop",
       "~/second",
       {}},
      {"a folder set to the home folder itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", ConfigHome::kSet, "~", {}, {}},
      {"spaces inside the quotes",
       "XDG_DOWNLOAD_DIR=\"$HOME/My Downloads\"\n",
       ConfigHome::kSet,
       "~/Desktop",
       {},
       "~/My Downloads"},
      {"without XDG_CONFIG_HOME the file is under ~/.config",
       "XDG_DOCUMENTS_DIR=\"$HOME/from-dot-config\"\n",
       ConfigHome::kUnset,
       "~/Desktop",
       "~/from-dot-config",
       {}},
      {"a relative XDG_CONFIG_HOME is ignored",
       "XDG_DOCUMENTS_DIR=\"$HOME/from-dot-config\"\n",
       ConfigHome::kRelative,
       "~/Desktop",
       "~/from-dot-config",
       {}},
  };
  // "~/Desktop" becomes the home path plus "/Desktop", and "~" alone becomes the home path without
  // a trailing slash. Absolute paths and missing values pass through unchanged.
  auto expand = [&](const std::optional<std::string>& p) -> std::optional<std::string> {
    if (!p) return std::nullopt;
    return p->starts_with("~") ? home + p->substr(1) : *p;
  };
  for (const auto& c : cases) {
    // Both possible places are cleared, or a file left by an earlier case would answer for this
    // one. Removing a file that doesn't exist is not an error.
    std::filesystem::remove(tmp / "config/user-dirs.dirs");
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    const std::string config = c.config_home == ConfigHome::kSet ? tmp / "config" : home + "/.config";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // get_system_info reads it.
    if (c.file) std::ofstream(config + "/user-dirs.dirs") << *c.file;
    const std::string config_env = c.config_home == ConfigHome::kSet ? tmp / "config" : "config";
    ScopedEnv config_home("XDG_CONFIG_HOME", c.config_home == ConfigHome::kUnset ? nullptr : config_env.c_str());

    const SystemInfo info = sys::get_system_info();
    EXPECT_EQ(info.home_dir, home) << c.what;
    EXPECT_EQ(info.desktop_dir, expand(c.desktop)) << c.what;
    EXPECT_EQ(info.documents_dir, expand(c.documents)) << c.what;
    EXPECT_EQ(info.downloads_dir, expand(c.downloads)) << c.what;
  }
}

// The folder on disk keeps its raw bytes, and its user-dirs.dirs must still be found there.
// Replacement may therefore touch only the reported text, not the path used for the lookup.
TEST(SystemInfo, InvalidBytesInFoldersAreReplaced) {
  TempDir tmp;
  const std::string home = tmp / "h\xFFme";
  std::filesystem::create_directories(home + "/.config");
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/D\xFEl\"\n";
  ScopedEnv home_env("HOME", home.c_str());
  ScopedEnv config_home("XDG_CONFIG_HOME", nullptr);
  const std::string shown = tmp / ("h" + kFffd + "me");
  const SystemInfo info = sys::get_system_info();
  EXPECT_EQ(info.home_dir, shown);
  EXPECT_EQ(info.desktop_dir, shown + "/Desktop");
  EXPECT_EQ(info.downloads_dir, shown + "/D" + kFffd + "l");
}

// HOME is removed before the fork, so the child inherits an environment without it. The change of
// user happens in the child because the test program could not return to root afterwards.
TEST(SystemInfo, UnknownHomeGivesEmptyTextAndNoFolders) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become a user without an account";
  ScopedEnv home("HOME", nullptr);
  ScopedEnv config_home("XDG_CONFIG_HOME", nullptr);
  const std::string answer = in_child([] {
    const uid_t no_account = 54321;
    // Groups and group ID go first: once setuid has given up root, the other two calls would be
    // refused.
    if (::setgroups(0, nullptr) != 0 || ::setgid(no_account) != 0 || ::setuid(no_account) != 0) {
      return std::string("<could not change user>");
    }
    const SystemInfo info = sys::get_system_info();
    // Each folder adds its word only when present, so "[]linux" shows at once that the home is
    // empty and all three folders are missing.
    return "[" + info.home_dir + "]" + (info.desktop_dir ? "desktop" : "") + (info.documents_dir ? "documents" : "") +
           (info.downloads_dir ? "downloads" : "") + info.os;
  });
  EXPECT_EQ(answer, "[]linux");
}

// ordered_json keeps the order in which fields are inserted, whereas plain json would sort them by
// name. Missing folders must appear as null and not be left out.
TEST(SystemInfo, JsonHasSnakeCaseFieldsInOrderWithNullFolders) {
  const SystemInfo info{"linux", "x86_64", "0.5.65", "box", "/home/u", "/home/u/Desktop", std::nullopt, std::nullopt};
  EXPECT_EQ(nlohmann::ordered_json(info).dump(),
            R"({"os":"linux","arch":"x86_64","version":"0.5.65","hostname":"box","home_dir":"/home/u",)"
            R"("desktop_dir":"/home/u/Desktop","documents_dir":null,"downloads_dir":null})");
}

}  // namespace
