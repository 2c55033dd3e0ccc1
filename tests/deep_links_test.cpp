/*
 * Checks which command-line arguments count as deep links: the scheme matches in either case,
 * something must follow its colon, and spaces, line breaks and bytes outside ASCII are refused.
 */
#include <gtest/gtest.h>

#include "deep_links.h"

namespace {

TEST(DeepLinks, OnlyWellFormedAddressesOfTheSchemePass) {
  struct Case {
    const char* arg;
    bool link;
  } cases[] = {
      {"vask://connect?domain=a.test&token=t", true},
      {"vask://workspace/acme", true},
      {"VASK://auth", true},
      {"vask:x", true},
      {"vask:", false},
      {"vask", false},
      {"vaskx://connect", false},
      {"https://vask.app", false},
      {"--automation", false},
      {"vask://connect?domain=a b", false},
      {"vask://connect\n--flag", false},
      {"vask://\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app_lib::is_deep_link(c.arg, "vask"), c.link) << c.arg;
}

TEST(DeepLinks, TheProgramNameIsNeverALink) {
  // Index 0 is the program's name, so it is skipped even when it looks like a link.
  EXPECT_EQ(app_lib::deep_links_in({"vask://first", "a", "vask://b", "vask://c"}, {"vask"}),
            (std::vector<std::string>{"vask://b", "vask://c"}));
  EXPECT_TRUE(app_lib::deep_links_in({}, {"vask"}).empty());
}

}  // namespace
