// The status-bar icon through AppIndicator (StatusNotifierItem and dbusmenu).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/shell.h"

namespace app_lib::shell {

// Checks and writes the icon, then creates the indicator with `menu` (a
// GtkMenu the caller built). A panel without a tray host is no failure: the
// indicator stays exported and waits for one.
Result<GObject*> create_gtk_tray(const std::string& identifier, const TraySpec& spec, GtkWidget* menu);

}  // namespace app_lib::shell
