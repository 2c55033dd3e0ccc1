/*
 * Checks the log through its file on disk and the default log folder through the environment. The
 * first test points the logger at a scratch folder, writes records under two targets, flushes and
 * then searches the text of the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log.h"

namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Log, InfoLevelDropsDebugAndWritesWarnWithItsTarget) {
  // The process id keeps runs that overlap out of each other's folder, and the removal clears what
  // an earlier run with the same id left behind.
  const auto dir = std::filesystem::temp_directory_path() / ("vask-log-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  app_lib::log::init(dir);

  app_lib::log::target("app_lib::menu")->debug("debug record must not appear");
  app_lib::log::target("app_lib::menu")->trace("trace record must not appear");
  app_lib::log::target("app_lib::menu")->warn("failed to build the menu bar");
  app_lib::log::target("app_lib::commands::agent_browser")->info("[agent-browser] closed");
  // Flush before reading, since records may still sit in a buffer.
  app_lib::log::flush();

  const std::string text = read_all(dir / "vask-desktop.log");
  EXPECT_EQ(text.find("must not appear"), std::string::npos);
  EXPECT_NE(text.find("[app_lib::menu][warning] failed to build the menu bar"), std::string::npos) << text;
  EXPECT_NE(text.find("[app_lib::commands::agent_browser][info] [agent-browser] closed"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

TEST(Log, DefaultFolderFollowsXdgDataHome) {
  // The last argument 1 replaces a value that is already set.
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(app_lib::log::default_log_dir("app.vask.desktop"), "/tmp/xdg-data/app.vask.desktop/logs");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(app_lib::log::default_log_dir("app.vask.desktop"), "/home/u/.local/share/app.vask.desktop/logs");
}

}  // namespace
