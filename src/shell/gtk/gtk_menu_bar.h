// GTK widgets built from the shell's menu model, and the predefined items in
// their Linux form.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/shell.h"

namespace app_lib::shell {

struct MenuActions {
  std::function<void(const std::string& id)> choose;
  std::function<void(PredefinedItem)> predefined;
};

// A GtkMenuBar of the bar's menus, or a GtkMenu of one menu's entries.
// Accelerators are bound in `accel` when given, else only shown. Fails on an
// entry it cannot build; nothing is left behind then.
Result<GtkWidget*> build_gtk_menu_bar(const MenuBar& bar, GtkAccelGroup* accel, const MenuActions& actions);
Result<GtkWidget*> build_gtk_menu(const std::vector<MenuEntry>& entries, GtkAccelGroup* accel,
                                  const MenuActions& actions);

// The item built for this id inside a menu from build_gtk_menu, or nullptr.
GtkWidget* find_menu_item(GtkWidget* menu, const std::string& id);

struct PredefinedTarget {
  GtkWindow* window = nullptr;  // window `main`, or nullptr once it is gone
  WebKitWebView* main_view = nullptr;
  std::string about_name;
  std::string about_version;
  std::function<void()> quit;
};

void run_predefined(PredefinedItem item, const PredefinedTarget& target);

}  // namespace app_lib::shell
