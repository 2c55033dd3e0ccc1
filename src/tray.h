// The status-bar icon and its small menu.
#pragma once

#include <string>
#include <vector>

#include "events.h"
#include "result.h"
#include "shell/shell.h"

namespace app_lib::tray {

// The icon's menu, top to bottom.
std::vector<shell::MenuEntry> tray_menu();

// Main thread, once: creates the icon with its menu and adds the handler
// after the menu bar's, so it sees every choice of both menus second.
Status setup_tray(shell::App& app, EventSink emit);

// Main thread: acts on the icon menu's own ids and ignores the rest.
void handle_tray_event(shell::App& app, const std::string& id, const EventSink& emit);

}  // namespace app_lib::tray
