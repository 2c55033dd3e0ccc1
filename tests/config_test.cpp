/*
 * Checks the values built into the application's configuration and the decisions made from them at
 * startup. The configuration tests build it with build_app_config and compare its fields, try its
 * open pattern on accepted and refused addresses, and parse versions. The startup tests call free
 * functions for the service order, the automation switch and the identifier of an automated
 * instance, so no window or service is started.
 */
#include <gtest/gtest.h>

#include <regex>

#include "config/app_config.h"
#include "lib.h"

namespace {

using app_lib::config::parse_semver;
using app_lib::config::SemVer;

TEST(Config, CompiledValues) {
  auto c = app_lib::config::build_app_config();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->product_name, "Vask");
  EXPECT_EQ(c->version, "0.5.417");
  // The parsed form has to agree with the version text above, so both change together.
  EXPECT_EQ(c->parsed_version, (SemVer{0, 5, 417}));
  EXPECT_EQ(c->host_version, "0.5.65");
  EXPECT_TRUE(c->identifier.ends_with(".desktop"));
  EXPECT_EQ(c->package_description, "VASK Desktop \u2014 AI-powered business operating system");
  ASSERT_EQ(c->windows.size(), 1u);
  const auto& w = c->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Vask");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(540, 700));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(400, 500));
  EXPECT_TRUE(w.centered);
  EXPECT_EQ(c->deep_link_schemes, std::vector<std::string>{"vask"});
  EXPECT_EQ(c->updater.endpoints.size(), 1u);
  EXPECT_TRUE(c->updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c->updater.endpoints[0].ends_with("/apps/downloads/latest.json"));
  EXPECT_EQ(c->card_script_url, "https://js.stripe.com/v3/");
  EXPECT_EQ(c->updater.pubkey.size(), 152u);
  // Development builds load the page from dev_url and others from the built-in scheme; the
  // expectation follows the flag, so the test holds in either build.
  EXPECT_EQ(app_lib::config::page_url(*c, w), c->development ? c->dev_url : "vask-app://app/index.html");
}

TEST(Config, OpenPatternAcceptsOnlyMailTelWebAndTheCursorInstallLink) {
  auto c = app_lib::config::build_app_config();
  const std::regex pattern(c->shell_open_pattern);
  for (const char* yes : {"https://example.com", "http://a.b/c", "mailto:someone@x.org", "tel:12345",
                          "cursor://anysphere.cursor-deeplink/mcp/install?name=vask&config=eyJ1cmwiOiJ4In0%3D"}) {
    EXPECT_TRUE(std::regex_search(yes, pattern)) << yes;
  }
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "https://", "vask://connect", "ftp://x.y",
                         "mailto:", " https://x.y", "cursor://anysphere.cursor-deeplink/mcp/install?",
                         "cursor://anysphere.cursor-deeplink/mcp/installer?name=x",
                         "cursor://anysphere.cursor-deeplink.evil.test/mcp/install?name=x",
                         "cursor://anysphere.cursor-deeplinkX/mcp/install?name=x",
                         "cursor://anysphere.cursor-deeplink/mcp/install?name=x y",
                         "cursor://anysphere.cursor-deeplink/mcp/install?name=x\n--flag",
                         "cursor://other/mcp/install?x=1", "xcursor://anysphere.cursor-deeplink/mcp/install?name=x"}) {
    EXPECT_FALSE(std::regex_search(no, pattern)) << no;
  }
}

TEST(Config, SemverParsing) {
  EXPECT_EQ(*parse_semver("0.5.417"), (SemVer{0, 5, 417}));
  EXPECT_EQ(*parse_semver("10.0.1"), (SemVer{10, 0, 1}));
  // Exactly three plain numbers are needed: a missing or fourth part, a sign, a trailing letter
  // and a leading zero such as 05 are all refused.
  for (const char* bad : {"", "0.5", "0.5.", "a.b.c", "0.05.1", "1.2.3.4", "-1.0.0", "1.2.3x"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
  EXPECT_LT(SemVer(0, 5, 417), SemVer(0, 5, 418));
  // Fields compare from the left, so the minor version 6 outweighs the patch number 417.
  EXPECT_LT(SemVer(0, 5, 417), SemVer(0, 6, 0));
}

TEST(Startup, ServicesRegisterInTheirFixedOrder) {
  // The comparison covers the order too, so moving a service fails the test just as adding one
  // does.
  EXPECT_EQ(app_lib::registered_service_names(),
            (std::vector<std::string>{"single-instance", "log", "opener", "fs", "dialog", "notification", "os",
                                      "process", "updater", "store", "clipboard-manager", "deep-link"}));
}

TEST(Startup, AutomationNeedsTheFlagAndTheDriversEnvironment) {
  char prog[] = "vask-desktop", flag[] = "--automation", other[] = "--other";
  // The flag stands after another option, so the whole argument list has to be searched.
  char* with_flag[] = {prog, other, flag};
  char* without_flag[] = {prog, other};
  EXPECT_TRUE(app_lib::automation_requested(3, with_flag, "127.0.0.1:9222"));
  EXPECT_FALSE(app_lib::automation_requested(3, with_flag, nullptr));
  // An empty variable counts the same as one that is not set.
  EXPECT_FALSE(app_lib::automation_requested(3, with_flag, ""));
  EXPECT_FALSE(app_lib::automation_requested(2, without_flag, "127.0.0.1:9222"));
}

TEST(Startup, DrivenInstancesGetAnIdOfTheirDriver) {
  EXPECT_EQ(app_lib::automation_identifier("app.vask.desktop", "127.0.0.1:41235"), "app.vask.desktop.automation_41235");
  // Only the digits right after the colon reach the identifier, so "1;x" gives 1; an address
  // without a port adds no number.
  EXPECT_EQ(app_lib::automation_identifier("app.vask.desktop", "127.0.0.1:1;x"), "app.vask.desktop.automation_1");
  EXPECT_EQ(app_lib::automation_identifier("app.vask.desktop", "nohost"), "app.vask.desktop.automation");
}

}  // namespace
