/*
 * Follows the application menu from its model to the effect of a chosen item. Zoom is tested alone
 * for its arithmetic, build_menu is flattened to text rows, and parse_accelerator is given the
 * shortcut texts. The later tests pass ids to handle_menu_event with a FakeApp that records shell
 * calls and a Recorder that collects events, so a test can show which of the two an id reached.
 * Zoom choices made that way go through one process-wide factor, which outlives a single test.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "log.h"
#include "menu.h"
#include "shell/accelerator.h"

namespace {

using app_lib::menu::Zoom;
using app_lib::shell::MenuEntry;
using app_lib::shell::PredefinedItem;
using app_lib::testing::EmittedEvent;
using app_lib::testing::FakeApp;

// Seventeen significant digits tell any two doubles apart, so rounding in the last place shows up:
// 1.1 prints as 1.1000000000000001.
std::string digits(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The shortest text that reads back as the same double, as the page would print it.
std::string shortest(double v) {
  // Tries few digits first and stops at the first text that reads back equal. For 1.1, one digit
  // gives "1", which is a different number, and two digits give "1.1".
  for (int precision = 1; precision <= 17; ++precision) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::stod(buf) == v) return buf;
  }
  // Any finite double has matched by 17 digits, so only a NaN, which is not equal even to itself,
  // gets here.
  return digits(v);
}

// Each press starts from the factor the press before it stored, so rounding and clamping carry
// through the list. What is collected is the return value of store, after clamping.
std::vector<std::string> press(Zoom& zoom, const std::vector<std::string>& ids) {
  std::vector<std::string> stored;
  for (const auto& id : ids) stored.push_back(shortest(zoom.store(zoom.requested(id))));
  return stored;
}

TEST(Zoom, StepsArePlainAdditionsWithTheirRounding) {
  struct Case {
    const char* name;
    std::vector<std::string> presses;
    std::vector<std::string> stored;
  };
  // The expected texts keep the floating-point error of repeated 0.1 steps: 1.1 + 0.1 is
  // 1.2000000000000002, and a Zoom that rounded its result would fail. In the second case the
  // sixth press would go from 0.5000000000000001 to about 0.4 and is held at 0.5.
  const Case cases[] = {
      {"two in from the start", {"zoom_in", "zoom_in"}, {"1.1", "1.2000000000000002"}},
      {"six out from the start",
       {"zoom_out", "zoom_out", "zoom_out", "zoom_out", "zoom_out", "zoom_out"},
       {"0.9", "0.8", "0.7000000000000001", "0.6000000000000001", "0.5000000000000001", "0.5"}},
      {"out first, then actual size, then in", {"zoom_out", "zoom_reset", "zoom_in"}, {"0.9", "1", "1.1"}},
      {"actual size first", {"zoom_reset"}, {"1"}},
  };
  for (const auto& c : cases) {
    // A new Zoom for each case, so that every list starts from the unset state.
    Zoom zoom;
    EXPECT_EQ(press(zoom, c.presses), c.stored) << c.name;
  }
}

TEST(Zoom, ClampsAtBothEndsAndStepsBackFromTheClamp) {
  Zoom zoom;
  // About twenty steps lead from 1 to the upper end at 3, so 25 presses run well past it.
  std::vector<std::string> stored = press(zoom, std::vector<std::string>(25, "zoom_in"));
  EXPECT_EQ(stored.back(), "3");
  EXPECT_EQ(stored[stored.size() - 2], "3");  // clamped before the last press already
  // The step down is taken from the stored 3. Had the excess presses been counted, one step back
  // would still be clamped to 3.
  EXPECT_EQ(press(zoom, {"zoom_out"}), std::vector<std::string>{"2.9"});

  Zoom low;
  press(low, std::vector<std::string>(10, "zoom_out"));
  // The first press is already at the lower end and stays at 0.5; the second steps up from there
  // to 0.6.
  EXPECT_EQ(press(low, {"zoom_out", "zoom_in"}), (std::vector<std::string>{"0.5", "0.6"}));

  Zoom direct;
  // The limits belong to store itself, so a factor that did not come from requested is clamped as
  // well.
  EXPECT_EQ(direct.store(0.1), 0.5);
  EXPECT_EQ(direct.store(7.0), 3.0);
}

TEST(Zoom, UnsetUntilTheFirstChoiceAndKeptAsBits) {
  Zoom zoom;
  // Zero bits mark a factor that was never chosen, and requested then counts from 1.
  EXPECT_EQ(zoom.bits(), 0u);
  EXPECT_EQ(zoom.requested("zoom_in"), 1.1);
  // Still 0.9, one step below 1, because requested only computes; the 1.1 asked for above was not
  // stored.
  EXPECT_EQ(zoom.requested("zoom_out"), 0.9);
  zoom.store(zoom.requested("zoom_in"));
  // Comparing bit patterns demands the exact double, with no tolerance.
  EXPECT_EQ(zoom.bits(), std::bit_cast<std::uint64_t>(1.1));
  EXPECT_EQ(digits(zoom.requested("zoom_in")), "1.2000000000000002");
}

// Flattens the bar into "menu > submenu | kind | id | label | accelerator" rows.
void flatten(const std::vector<MenuEntry>& entries, const std::string& path, std::vector<std::string>& rows) {
  // Walks depth first, so a submenu's own row comes directly before the rows of its children.
  // Settings inside Vask gives "Vask | submenu Settings" and then rows that begin with "Vask >
  // Settings".
  for (const auto& e : entries) {
    switch (e.kind) {
      case MenuEntry::Kind::Separator:
        rows.push_back(path + " | -");
        break;
      case MenuEntry::Kind::Submenu:
        rows.push_back(path + " | submenu " + e.label);
        // At the top level the path is empty, and joining it would put a stray " > " in front of
        // the label.
        flatten(e.children, path.empty() ? e.label : path + " > " + e.label, rows);
        break;
      case MenuEntry::Kind::Predefined:
        // The row shows the enum's number because predefined entries are told apart by that value
        // and not by an id.
        rows.push_back(path + " | predefined " + std::to_string(static_cast<int>(e.predefined)) + " " + e.label);
        break;
      case MenuEntry::Kind::Item:
        rows.push_back(path + " | " + e.id + " | " + e.label + " | " + e.accelerator);
        break;
    }
  }
}

// Must produce the same text as the Predefined branch of flatten, down to the space that remains
// at the end when there is no label.
std::string pre(PredefinedItem p, const std::string& label = "") {
  return "predefined " + std::to_string(static_cast<int>(p)) + " " + label;
}

TEST(MenuModel, EveryMenuItemIdLabelAndAcceleratorInOrder) {
  const auto bar = app_lib::menu::build_menu();
  EXPECT_EQ(bar.about_name, "Vask");
  // The version is a literal here, so it has to change together with the one build_menu reports.
  EXPECT_EQ(bar.about_version, "0.5.65");
  std::vector<std::string> rows;
  flatten(bar.menus, "", rows);
  using P = PredefinedItem;
  // Order counts as well as content: a moved, missing or extra entry fails the comparison. Rows of
  // the bar itself start with a space because their path is empty.
  const std::vector<std::string> expected{
      " | submenu Vask",
      "Vask | " + pre(P::About, "About Vask"),
      "Vask | check_updates | Check for Updates\u2026 | ",
      "Vask | -",
      "Vask | submenu Settings",
      "Vask > Settings | open_settings | Open Settings | CmdOrCtrl+,",
      "Vask > Settings | -",
      "Vask > Settings | settings_general | General | ",
      "Vask > Settings | settings_security | Security | ",
      "Vask > Settings | settings_agent | Agent | ",
      "Vask > Settings | settings_agentGovernance | Agent Governance | ",
      "Vask > Settings | settings_calendars | Calendars | ",
      "Vask > Settings | settings_inbox | Inbox | ",
      "Vask > Settings | settings_team | Team | ",
      "Vask > Settings | settings_apiAccess | API Access | ",
      "Vask > Settings | settings_downloadApps | Download Apps | ",
      "Vask | -",
      "Vask | " + pre(P::Services),
      "Vask | -",
      "Vask | " + pre(P::Hide),
      "Vask | " + pre(P::HideOthers),
      "Vask | " + pre(P::ShowAll),
      "Vask | -",
      "Vask | " + pre(P::Quit),
      " | submenu File",
      "File | switch_workspace | Switch Workspace\u2026 | Shift+CmdOrCtrl+O",
      "File | sign_out | Sign Out | ",
      "File | -",
      "File | " + pre(P::CloseWindow),
      " | submenu Edit",
      "Edit | " + pre(P::Undo),
      "Edit | " + pre(P::Redo),
      "Edit | -",
      "Edit | " + pre(P::Cut),
      "Edit | " + pre(P::Copy),
      "Edit | " + pre(P::Paste),
      "Edit | " + pre(P::SelectAll),
      " | submenu View",
      "View | toggle_sidebar | Toggle Sidebar | CmdOrCtrl+\\",
      "View | reload | Reload | CmdOrCtrl+R",
      "View | -",
      "View | zoom_in | Zoom In | CmdOrCtrl+Plus",
      "View | zoom_out | Zoom Out | CmdOrCtrl+-",
      "View | zoom_reset | Actual Size | CmdOrCtrl+0",
      "View | -",
      "View | " + pre(P::FullScreen),
      " | submenu Agent",
      "Agent | new_chat | New Chat | CmdOrCtrl+N",
      "Agent | -",
      "Agent | start_voice | Start Voice Session | Shift+CmdOrCtrl+V",
      "Agent | top_up | Top Up Balance | ",
      " | submenu Window",
      "Window | " + pre(P::Minimize),
      "Window | " + pre(P::Maximize),
      "Window | -",
      "Window | " + pre(P::CloseWindow),
      " | submenu Help",
      "Help | help_docs | Documentation | ",
      "Help | help_shortcuts | Keyboard Shortcuts | ",
      "Help | help_support | Contact Support | ",
  };
  EXPECT_EQ(rows, expected);
}

TEST(MenuModel, EveryAcceleratorReadsAsItsKeys) {
  struct Case {
    const char* text;
    bool ctrl, shift;
    const char* key;
  };
  // Letters come back in lower case and punctuation as a key name, while F11 keeps its capital. In
  // "CmdOrCtrl+-" the minus is the key itself, and the plus key has to be spelled out because +
  // separates the parts.
  const Case cases[] = {
      {"CmdOrCtrl+,", true, false, "comma"},
      {"Shift+CmdOrCtrl+O", true, true, "o"},
      {"CmdOrCtrl+\\", true, false, "backslash"},
      {"CmdOrCtrl+R", true, false, "r"},
      {"CmdOrCtrl+Plus", true, false, "plus"},
      {"CmdOrCtrl+-", true, false, "minus"},
      {"CmdOrCtrl+0", true, false, "0"},
      {"CmdOrCtrl+N", true, false, "n"},
      {"Shift+CmdOrCtrl+V", true, true, "v"},
      {"CmdOrCtrl+Q", true, false, "q"},
      {"F11", false, false, "F11"},
  };
  for (const auto& c : cases) {
    auto acc = app_lib::shell::parse_accelerator(c.text);
    // Stops the test on a parse failure, since the lines below read through acc.
    ASSERT_TRUE(acc) << c.text << ": " << acc.error();
    EXPECT_EQ(acc->ctrl, c.ctrl) << c.text;
    EXPECT_EQ(acc->shift, c.shift) << c.text;
    EXPECT_FALSE(acc->alt) << c.text;
    EXPECT_EQ(acc->key, c.key) << c.text;
  }
  // Among these are a missing key, an unknown modifier, an unknown key name, and function key
  // numbers below and above the accepted range.
  for (const char* bad : {"", "CmdOrCtrl+", "Hyper+N", "CmdOrCtrl+Nope", "F0", "F99"}) {
    EXPECT_FALSE(app_lib::shell::parse_accelerator(bad)) << bad;
  }
}

// The sink keeps a pointer to its Recorder, so the Recorder must stay in place and outlive every
// sink taken from it.
struct Recorder {
  std::vector<EmittedEvent> events;
  app_lib::EventSink sink() {
    return [this](const std::string& name, nlohmann::json payload) { events.push_back({name, std::move(payload)}); };
  }
};

TEST(MenuChoices, EachIdTellsThePageWithItsPayload) {
  struct Case {
    std::string id;
    std::string event;
    std::string payload;
  };
  std::vector<Case> cases{
      {"open_settings", "menu:open-settings", ""},
      {"check_updates", "menu:check-updates", ""},
      {"switch_workspace", "menu:switch-workspace", ""},
      {"sign_out", "menu:sign-out", ""},
      {"toggle_sidebar", "menu:toggle-sidebar", ""},
      {"new_chat", "menu:new-chat", ""},
      {"start_voice", "menu:start-voice", ""},
      {"top_up", "menu:top-up", ""},
      {"help_docs", "menu:help", "docs"},
      {"help_shortcuts", "menu:help", "shortcuts"},
      {"help_support", "menu:help", "support"},
  };
  // Section rows are derived from the same list the menu code exposes, so a new section is covered
  // without an edit here. A key of inbox gives the id settings_inbox and the payload "inbox", on
  // the event that open_settings sends with an empty payload.
  for (const auto& s : app_lib::menu::settings_sections()) {
    cases.push_back({"settings_" + std::string(s.key), "menu:open-settings", std::string(s.key)});
  }
  for (const auto& c : cases) {
    FakeApp app;
    Recorder out;
    app_lib::menu::handle_menu_event(app, c.id, out.sink());
    // Exactly one event, checked with ASSERT because the next lines index the first element.
    ASSERT_EQ(out.events.size(), 1u) << c.id;
    EXPECT_EQ(out.events[0].name, c.event) << c.id;
    // Always a string, the empty one included; never null.
    EXPECT_EQ(out.events[0].payload, nlohmann::json(c.payload)) << c.id;
    EXPECT_TRUE(app.calls.empty()) << c.id;
  }
}

TEST(MenuChoices, StatusBarIdsAndUnknownIdsDoNothingHere) {
  // Ids must match exactly: "Reload" differs from a real id only in its capital, and "zoom" and
  // "settings" are only the beginnings of real ones.
  for (const char* id : {"show_hide", "notifications", "settings", "quit", "", "settings", "zoom", "Reload"}) {
    FakeApp app;
    Recorder out;
    app_lib::menu::handle_menu_event(app, id, out.sink());
    EXPECT_TRUE(out.events.empty()) << id;
    EXPECT_TRUE(app.calls.empty()) << id;
    EXPECT_TRUE(app.zooms.empty()) << id;
  }
}

TEST(MenuChoices, ReloadRunsInMainsPageOnly) {
  FakeApp app;
  Recorder out;
  app_lib::menu::handle_menu_event(app, "reload", out.sink());
  // The reload is a script run in the main view, and the page gets no event for it.
  EXPECT_EQ(app.calls, std::vector<std::string>{"main_script:window.location.reload()"});
  EXPECT_TRUE(out.events.empty());
}

TEST(MenuChoices, ZoomItemsShareTheProcessWideFactorAndSetItOnMain) {
  FakeApp app;
  Recorder out;
  // Actual Size first makes the test independent of earlier zoom choices.
  for (const char* id : {"zoom_reset", "zoom_in", "zoom_in", "zoom_out", "zoom_reset"}) {
    app_lib::menu::handle_menu_event(app, id, out.sink());
  }
  std::vector<std::string> applied;
  for (double z : app.zooms) applied.push_back(digits(z));
  // Printed with all 17 digits, so 1.1 appears as 1.1000000000000001. The step down from
  // 1.2000000000000002 lands on that same double again.
  EXPECT_EQ(applied,
            (std::vector<std::string>{"1", "1.1000000000000001", "1.2000000000000002", "1.1000000000000001", "1"}));
  // Actual Size stores a real 1.0, whose bits are not the zero of the unset state.
  EXPECT_EQ(app_lib::menu::process_zoom().bits(), std::bit_cast<std::uint64_t>(1.0));
  EXPECT_TRUE(out.events.empty());

  // Removing or rebuilding the bar leaves the zoom alone.
  app_lib::menu::handle_menu_event(app, "zoom_in", out.sink());
  app_lib::menu::set_menu_visible(app, false);
  app_lib::menu::set_menu_visible(app, true);
  app_lib::menu::handle_menu_event(app, "zoom_in", out.sink());
  // The two zoom_in presses around the rebuild add up from 1 to 1.2000000000000002; a factor lost
  // with the bar would give 1.1 here.
  EXPECT_EQ(digits(app.zooms.back()), "1.2000000000000002");
}

TEST(SetMenuVisible, BuildsAnewEachTimeAndRemoves) {
  FakeApp app;
  app_lib::menu::set_menu_visible(app, true);
  app_lib::menu::set_menu_visible(app, true);
  app_lib::menu::set_menu_visible(app, false);
  app_lib::menu::set_menu_visible(app, false);
  // Repeating a state is not skipped: each call reaches the shell, and the second show hands over
  // a second complete bar.
  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"set_menu_bar", "set_menu_bar", "remove_menu_bar", "remove_menu_bar"}));
  ASSERT_EQ(app.menu_bars.size(), 2u);
  EXPECT_EQ(app.menu_bars[0].menus.size(), 7u);
  EXPECT_EQ(app.menu_bars[1].menus.size(), 7u);
}

TEST(SetMenuVisible, AFailedBuildIsLoggedAtWarnUnderTheMenuTarget) {
  auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto logger = app_lib::log::target("app_lib::menu");
  // The extra sink catches the record only because the menu code logs through this same logger
  // object.
  logger->sinks().push_back(ring);
  FakeApp app;
  // Makes the fake refuse the bar with this text, which must come back inside the warning.
  app.menu_bar_failure = "menu item `zoom_in`: no key named `plus`";
  app_lib::menu::set_menu_visible(app, true);
  // Detached before the assertions, so that a failing ASSERT cannot leave the sink on the shared
  // logger for later tests. It removes the last sink, which is the one pushed above.
  logger->sinks().pop_back();
  const auto lines = ring->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[warning]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("set_menu_visible build_menu failed: menu item `zoom_in`: no key named `plus`"),
            std::string::npos)
      << lines[0];
  EXPECT_TRUE(app.menu_bars.empty());
}

}  // namespace
