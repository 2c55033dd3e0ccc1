/*
 * Checks the tray menu against a fake shell: the rows it builds, the icon and handler that setup
 * registers, and what a chosen id does to the window and the page. Ids are handed straight to the
 * handler; the effects are read back from the calls, exit code and handler list kept by the fake,
 * while emitted events land in a Recorder. The last test puts the menu bar's handler ahead of the
 * tray's, because one id can reach both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shell.h"
#include "menu.h"
#include "tray.h"

namespace {

using app_lib::shell::MenuEntry;
using app_lib::testing::EmittedEvent;
using app_lib::testing::FakeApp;

// The sink captures this, so a Recorder has to stay in place and outlive any handler that still
// holds its sink.
struct Recorder {
  std::vector<EmittedEvent> events;
  app_lib::EventSink sink() {
    return [this](const std::string& name, nlohmann::json payload) { events.push_back({name, std::move(payload)}); };
  }
};

TEST(TrayMenu, ItemsLabelsAndSeparatorsInOrder) {
  std::vector<std::string> rows;
  for (const MenuEntry& e : app_lib::tray::tray_menu()) {
    // A separator shrinks to "-", so its other fields go unchecked. An item without an accelerator
    // still ends in " | ".
    rows.push_back(e.kind == MenuEntry::Kind::Separator ? "-" : e.id + " | " + e.label + " | " + e.accelerator);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"show_hide | Show Vask | ", "-", "new_chat | New Chat | ",
                                            "notifications | Notifications | ", "-", "settings | Settings... | ",
                                            "quit | Quit Vask | CmdOrCtrl+Q"}));
}

TEST(TrayMenu, SetupCreatesTheIconThenAddsItsHandler) {
  FakeApp app;
  Recorder out;
  ASSERT_TRUE(app_lib::tray::setup_tray(app, out.sink()));
  ASSERT_EQ(app.trays.size(), 1u);
  const auto& spec = app.trays[0];
  EXPECT_EQ(spec.title, "Vask");
  EXPECT_EQ(spec.secondary_activate_id, "show_hide");
  // Fatal, so that the comparison below has a full eight-byte PNG signature to look at, with image
  // data after it.
  ASSERT_GT(spec.icon_png.size(), 8u);
  EXPECT_EQ(spec.icon_png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  ASSERT_EQ(app.handlers.size(), 1u);
  app.handlers[0](app, "notifications");
  EXPECT_EQ(out.events, (std::vector<EmittedEvent>{{"tray:notifications", nullptr}}));
}

TEST(TrayChoices, ForwardItemsShowFocusThenTellThePageWithNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"new_chat", "tray:new-chat"}, {"settings", "tray:settings"}, {"notifications", "tray:notifications"}};
  for (const auto& [id, event] : cases) {
    // Show and focus are expected from both starting states: a visible window is still raised.
    for (const bool visible : {true, false}) {
      FakeApp app;
      app.main->visible = visible;
      Recorder out;
      app_lib::tray::handle_tray_event(app, id, out.sink());
      EXPECT_EQ(app.calls, (std::vector<std::string>{"window:show", "window:set_focus"})) << id;
      EXPECT_TRUE(app.main->visible) << id;
      EXPECT_EQ(out.events, (std::vector<EmittedEvent>{{event, nullptr}})) << id;
    }
    // Told even without a window to bring forward.
    FakeApp gone;
    gone.main.reset();
    Recorder out;
    app_lib::tray::handle_tray_event(gone, id, out.sink());
    EXPECT_EQ(out.events, (std::vector<EmittedEvent>{{event, nullptr}})) << id;
  }
}

TEST(TrayChoices, ShowHideTogglesByAskingTheWindow) {
  FakeApp app;
  Recorder out;
  app.main->visible = false;
  app_lib::tray::handle_tray_event(app, "show_hide", out.sink());
  EXPECT_EQ(app.calls, (std::vector<std::string>{"window:show", "window:set_focus"}));
  app.calls.clear();
  // The first choice left the fake window visible, so the same id now has to hide it.
  app_lib::tray::handle_tray_event(app, "show_hide", out.sink());
  EXPECT_EQ(app.calls, std::vector<std::string>{"window:hide"});
  EXPECT_FALSE(app.main->visible);
  EXPECT_TRUE(out.events.empty());

  FakeApp gone;
  gone.main.reset();
  app_lib::tray::handle_tray_event(gone, "show_hide", out.sink());
  EXPECT_TRUE(gone.calls.empty());
}

TEST(TrayChoices, QuitEndsWithZeroAndMenuBarIdsAreIgnored) {
  FakeApp app;
  Recorder out;
  app_lib::tray::handle_tray_event(app, "quit", out.sink());
  EXPECT_EQ(app.exit_code, 0);

  // The Recorder is still the one the quit choice used, so the last check also proves that quit
  // emits nothing.
  FakeApp other;
  for (const char* id : {"open_settings", "settings_general", "reload", "zoom_in", "help_docs", "check_updates", ""}) {
    app_lib::tray::handle_tray_event(other, id, out.sink());
  }
  EXPECT_TRUE(other.calls.empty());
  EXPECT_TRUE(out.events.empty());
}

TEST(MenuFanOut, NewChatFromEitherMenuTellsTheMenuBarThenTheTray) {
  // The shell calls every handler in order: the menu bar's listener, then the tray's.
  FakeApp app;
  Recorder out;
  app.main->visible = false;
  app.add_menu_handler(
      [&](app_lib::shell::App& a, const std::string& id) { app_lib::menu::handle_menu_event(a, id, out.sink()); });
  ASSERT_TRUE(app_lib::tray::setup_tray(app, out.sink()));
  for (const auto& handler : app.handlers) handler(app, "new_chat");
  // The payloads differ on purpose of the check: an empty string from the menu bar, null from the
  // tray.
  EXPECT_EQ(out.events, (std::vector<EmittedEvent>{{"menu:new-chat", ""}, {"tray:new-chat", nullptr}}));
  EXPECT_TRUE(app.main->visible);
}

}  // namespace
