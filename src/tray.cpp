/*
 * Builds the status-bar icon's menu and turns its choices into actions. setup_tray() hands the
 * menu to the shell and registers a handler that passes each chosen id, with the event sink it
 * keeps, to handle_tray_event(). That function quits or toggles the main window itself; for the
 * other ids it knows, it brings the window forward and emits an event. The ids in tray_menu() and
 * handle_tray_event() tie the two together and must stay equal.
 */
#include "tray.h"

#include <string_view>

namespace app_lib::embedded {
extern const std::string_view tray_icon;
}

namespace app_lib::tray {
namespace {

using shell::MenuEntry;
using Kind = MenuEntry::Kind;

MenuEntry item(std::string id, std::string label, std::string accelerator = "") {
  return {Kind::Item, std::move(id), std::move(label), std::move(accelerator), {}, {}};
}
MenuEntry separator() { return {Kind::Separator, {}, {}, {}, {}, {}}; }

void bring_forward(shell::App& app) {
  shell::Window* main = app.window("main");
  if (main == nullptr) return;
  (void)main->show();
  (void)main->set_focus();
}

}  // namespace

std::vector<MenuEntry> tray_menu() {
  // The first label stays "Show Vask" while the window is visible too.
  return {item("show_hide", "Show Vask"),          separator(), item("new_chat", "New Chat"),
          item("notifications", "Notifications"),  separator(), item("settings", "Settings..."),
          item("quit", "Quit Vask", "CmdOrCtrl+Q")};
}

Status setup_tray(shell::App& app, EventSink emit) {
  shell::TraySpec spec;
  spec.icon_png = embedded::tray_icon;
  spec.title = "Vask";
  spec.menu = tray_menu();
  // Panels give no click of their own; a middle click stands for Show/Hide.
  spec.secondary_activate_id = "show_hide";
  // The handler is added only once the icon exists, so a failure here leaves no handler behind.
  if (auto status = app.create_tray(spec); !status) return status;
  app.add_menu_handler(
      [emit = std::move(emit)](shell::App& a, const std::string& id) { handle_tray_event(a, id, emit); });
  return ok_status();
}

void handle_tray_event(shell::App& app, const std::string& id, const EventSink& emit) {
  if (id == "quit") return app.quit(0);
  if (id == "show_hide") {
    shell::Window* main = app.window("main");
    if (main == nullptr) return;
    if (main->is_visible()) {
      (void)main->hide();
    } else {
      bring_forward(app);
    }
    return;
  }
  // Menu id, then event name: choosing "new_chat" shows and focuses the window, then emits
  // "tray:new-chat" with a null payload.
  static constexpr std::pair<std::string_view, std::string_view> kForwardAndTell[] = {
      {"new_chat", "tray:new-chat"},
      {"settings", "tray:settings"},
      {"notifications", "tray:notifications"},
  };
  for (const auto& [item_id, event] : kForwardAndTell) {
    if (id != item_id) continue;
    bring_forward(app);
    // Told whether or not the window could be brought forward.
    return emit(std::string(event), nullptr);
  }
}

}  // namespace app_lib::tray
