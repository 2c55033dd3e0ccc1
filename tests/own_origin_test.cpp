/*
 * Runs a table of URIs through on_own_origin and checks that one counts as own only when a listed
 * origin is followed directly by a slash.
 */
#include "shell/own_origin.h"

#include <gtest/gtest.h>

namespace app_lib::shell {
namespace {

TEST(OwnOrigin, OnlyTheOriginFollowedByAPathIsOwn) {
  const std::vector<std::string> origins{"vask-app://app", "http://localhost:5174"};
  const struct {
    const char* uri;
    bool own;
  } cases[] = {
      {"vask-app://app/", true},
      {"vask-app://app/index.html#/connect", true},
      {"http://localhost:5174/settings", true},
      {"vask-app://app", false},  // no path: not a page of ours
      {"vask-app://app.evil/", false},
      {"vask-app://apple/", false},
      {"http://localhost:51740/", false},
      {"https://localhost:5174/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(on_own_origin(c.uri, origins), c.own) << c.uri;
}

TEST(OwnOrigin, NoOriginsMeansNothingIsOwn) { EXPECT_FALSE(on_own_origin("vask-app://app/", {})); }

}  // namespace
}  // namespace app_lib::shell
