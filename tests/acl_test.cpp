/*
 * Checks which command keys the table behind Authority::compiled() allows, and for which caller. A
 * request passes only if both sides fit, so some tests hold the caller fixed at the main page and
 * vary the key, while another holds a granted key fixed and varies the caller. The last tests
 * cover the parts around that table: the glob matcher, the agreement with the table of served
 * commands, and the exact refusal wording.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "acl.h"
#include "commands/command_table.h"

namespace {

using app_lib::acl::Authority;
using app_lib::acl::Caller;

// The baseline caller that granted keys must accept. Its last field is true for the window's own
// page; the caller test below flips it to stand for an outside page.
const Caller kMainPage{"main", "main", true};

// The named keys are only a sample for the services, so the exact total at the end catches a key
// gained or lost that the list doesn't mention. Changing the grants means updating both.
TEST(Acl, EveryGrantedKeyIsPresent) {
  const auto& a = Authority::compiled();
  std::vector<std::string> granted{
      // own commands
      "read_local_file", "write_local_file", "list_directory", "file_exists", "get_home_dir", "watch_directory",
      "run_command", "run_command_stream", "get_system_info", "running_from_dmg", "set_menu_visible", "init_cache",
      "cache_put", "cache_get", "cache_list", "cache_clear", "cache_stats", "open_agent_browser", "agent_browser_embed",
      "agent_browser_set_bounds", "agent_browser_set_visible", "agent_browser_set_active", "agent_browser_shield",
      "agent_browser_set_input_blocked", "agent_browser_eval", "agent_browser_read", "report_agent_browser_result",
      "close_agent_browser", "close_all_agent_browser", "credential_get", "credential_set", "credential_delete",
      "rtc_settings", "rtc_peer_create", "rtc_data_channel_create", "rtc_microphone_open", "rtc_peer_add_track",
      "rtc_track_set_enabled", "rtc_track_stop", "rtc_peer_create_offer", "rtc_peer_set_local_description",
      "rtc_peer_set_remote_description", "rtc_data_channel_send", "rtc_data_channel_close", "rtc_peer_get_stats",
      "rtc_peer_insert_dtmf", "rtc_peer_close",
      // a sample of every granted service
      "plugin:app|version", "plugin:app|name", "plugin:app|identifier", "plugin:app|card_script_url",
      "plugin:event|listen", "plugin:event|emit_to", "plugin:image|rgba", "plugin:menu|set_icon",
      "plugin:path|is_absolute", "plugin:resources|close", "plugin:tray|set_show_menu_on_left_click",
      "plugin:webview|internal_toggle_devtools", "plugin:window|internal_toggle_maximize", "plugin:window|center",
      "plugin:window|set_size", "plugin:window|set_min_size", "plugin:window|set_focus",
      "plugin:clipboard-manager|read_text", "plugin:clipboard-manager|write_text", "plugin:deep-link|get_current",
      "plugin:dialog|save", "plugin:fs|read_text_file_lines_next", "plugin:fs|write_text_file",
      "plugin:notification|permission_state", "plugin:os|locale", "plugin:process|restart", "plugin:shell|open",
      "plugin:store|get_store", "plugin:updater|download_and_install"};
  for (const auto& key : granted) EXPECT_TRUE(a.allows(key, kMainPage)) << key;
  // 46 own commands and the 153 operations the grants name.
  EXPECT_EQ(a.key_count(), 200u);
}

TEST(Acl, UngrantedKeysAreAbsent) {
  const auto& a = Authority::compiled();
  // Besides real operations left out of the grants, the list holds near misses: a capital letter,
  // a trailing space, the empty key and bare prefixes. Lookup must therefore be exact, with no
  // trimming, case folding or prefix match.
  for (const char* key : {"plugin:window|set_title", "plugin:window|show", "plugin:window|hide", "plugin:window|close",
                          "plugin:window|minimize", "plugin:window|set_position", "plugin:window|start_dragging",
                          "plugin:log|log", "plugin:shell|execute", "plugin:shell|spawn", "plugin:shell|kill",
                          "plugin:shell|stdin_write", "plugin:webview|set_webview_size", "Get_home_dir",
                          "get_home_dir ", "", "plugin:", "plugin:app|", "no_such_command"}) {
    EXPECT_FALSE(a.allows(key, kMainPage)) << key;
  }
}

TEST(Acl, OnlyWindowMainsOwnPagePasses) {
  const auto& a = Authority::compiled();
  // The main page may use get_home_dir, so a refusal here can only come from the caller's fields.
  EXPECT_FALSE(a.allows("get_home_dir", {"main", "main", false}));  // an outside page in main
  EXPECT_FALSE(a.allows("get_home_dir", {"agent-browser-0", "agent-browser-0", true}));
  EXPECT_FALSE(a.allows("get_home_dir", {"other", "other", true}));
}

// A pattern must cover the whole text: "main" matches neither "main2" nor "mai". "*" may take
// nothing at all, while "?" takes exactly one character, so "a?c" refuses "ac".
TEST(Acl, GlobPatterns) {
  using app_lib::acl::glob_match;
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_FALSE(glob_match("main", "mai"));
  EXPECT_TRUE(glob_match("agent-*", "agent-browser-1"));
  EXPECT_TRUE(glob_match("a?c", "abc"));
  EXPECT_FALSE(glob_match("a?c", "ac"));
  EXPECT_TRUE(glob_match("*", ""));
}

// Walks the command table itself, so a command added there without a grant fails here by name.
TEST(Acl, EveryServedOwnCommandIsGranted) {
  for (const auto& c : app_lib::commands::command_table()) {
    EXPECT_TRUE(Authority::compiled().allows(c.name, kMainPage)) << c.name;
  }
}

TEST(Acl, RefusalTexts) {
  EXPECT_EQ(app_lib::acl::refusal("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(app_lib::acl::not_found("plugin:menu|new"), "Command plugin:menu|new not found");
}

}  // namespace
