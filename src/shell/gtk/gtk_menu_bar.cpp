/*
 * Builds GTK menus from a tree of menu entries and carries out the predefined commands. Building
 * recurses: fill walks one level and build_entry makes each widget, calling fill again for a
 * submenu; the first error stops the build and the partly built tree is destroyed. Activated items
 * call back through one shared copy of the caller's actions. Predefined items are not carried out
 * here on activation: they go to the predefined action, while run_predefined does the work on a
 * given window.
 */
#include "shell/gtk/gtk_menu_bar.h"

#include <memory>

#include "shell/accelerator.h"

namespace app_lib::shell {
namespace {

// What an item needs when it is activated. Each item has its own ItemData, but the actions are
// shared between them, so the callbacks last until the last item is gone.
struct ItemData {
  std::shared_ptr<const MenuActions> actions;
  MenuEntry::Kind kind;
  std::string id;
  PredefinedItem predefined;
};

struct PredefinedForm {
  PredefinedItem item;
  const char* label;
  const char* accelerator;  // "" for none
  bool bound;               // false: shown only, the focused web view handles the keys
};

// Services, Hide Others and Show All have no Linux form and are left out.
constexpr PredefinedForm kPredefined[] = {
    {PredefinedItem::About, "About", "", false},
    {PredefinedItem::Hide, "Hide Vask", "", false},
    {PredefinedItem::Quit, "Quit", "CmdOrCtrl+Q", true},
    {PredefinedItem::CloseWindow, "Close Window", "CmdOrCtrl+W", true},
    {PredefinedItem::Undo, "Undo", "CmdOrCtrl+Z", false},
    {PredefinedItem::Redo, "Redo", "Shift+CmdOrCtrl+Z", false},
    {PredefinedItem::Cut, "Cut", "CmdOrCtrl+X", false},
    {PredefinedItem::Copy, "Copy", "CmdOrCtrl+C", false},
    {PredefinedItem::Paste, "Paste", "CmdOrCtrl+V", false},
    {PredefinedItem::SelectAll, "Select All", "CmdOrCtrl+A", false},
    {PredefinedItem::Minimize, "Minimize", "", false},
    {PredefinedItem::Maximize, "Maximize", "", false},
    {PredefinedItem::FullScreen, "Full Screen", "F11", true},
};

// Null means the item has no form here, and build_entry then leaves it out of the menu without an
// error.
const PredefinedForm* linux_form(PredefinedItem item) {
  for (const auto& f : kPredefined) {
    if (f.item == item) return &f;
  }
  return nullptr;
}

struct KeyBinding {
  guint key;
  GdkModifierType mods;
};

// Turns accelerator text into a GDK key and modifier mask, or an error if the text does not parse
// or GDK knows no such key. The modifiers are separate bits: Ctrl (4) with Shift (1) gives 5.
Result<KeyBinding> gtk_binding(std::string_view text) {
  auto acc = parse_accelerator(text);
  if (!acc) return fail(acc.error());
  const guint key = gdk_keyval_from_name(acc->key.c_str());
  if (key == GDK_KEY_VoidSymbol || key == 0) return fail("no key named `" + acc->key + "`");
  int mods = 0;
  if (acc->ctrl) mods |= GDK_CONTROL_MASK;
  if (acc->shift) mods |= GDK_SHIFT_MASK;
  if (acc->alt) mods |= GDK_MOD1_MASK;
  return KeyBinding{key, static_cast<GdkModifierType>(mods)};
}

void on_activate(GtkMenuItem*, gpointer p) {
  const auto* data = static_cast<const ItemData*>(p);
  if (data->kind == MenuEntry::Kind::Predefined) {
    if (data->actions->predefined) data->actions->predefined(data->predefined);
  } else if (data->actions->choose) {
    data->actions->choose(data->id);
  }
}

// Empty text means no shortcut and succeeds. With a group and `bind` set, the keys activate the
// item; otherwise they are only drawn beside its label. Copy, for example, shows its keys but
// leaves them to the focused web view, which would not get them if the window's accelerator group
// took them first.
Status set_accelerator(GtkWidget* item, std::string_view text, GtkAccelGroup* accel, bool bind) {
  if (text.empty()) return ok_status();
  auto binding = gtk_binding(text);
  if (!binding) return fail(binding.error());
  if (accel && bind) {
    gtk_widget_add_accelerator(item, "activate", accel, binding->key, binding->mods, GTK_ACCEL_VISIBLE);
    // "Plus" is Shift+= on most layouts; the unshifted key and the keypad zoom too.
    if (binding->key == GDK_KEY_plus) {
      // Flags of 0 leave out GTK_ACCEL_VISIBLE, so these extra keys work while the label goes on
      // showing only the main one.
      gtk_widget_add_accelerator(item, "activate", accel, GDK_KEY_equal, binding->mods, GtkAccelFlags(0));
      gtk_widget_add_accelerator(item, "activate", accel, GDK_KEY_KP_Add, binding->mods, GtkAccelFlags(0));
    }
    if (binding->key == GDK_KEY_minus) {
      gtk_widget_add_accelerator(item, "activate", accel, GDK_KEY_KP_Subtract, binding->mods, GtkAccelFlags(0));
    }
  } else {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    // This changes the text of the label alone; no key is connected to the item.
    if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), binding->key, binding->mods);
  }
  return ok_status();
}

// Declared ahead because build_entry and fill call each other.
Status fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, GtkAccelGroup* accel,
            const std::shared_ptr<const MenuActions>& actions);

// The ItemData belongs to the signal connection: its destroy notify deletes it when the handler is
// disconnected or the item is destroyed, so no caller has to free it.
GtkWidget* new_item(const std::string& label, const std::shared_ptr<const MenuActions>& actions, const MenuEntry& e) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  auto* data = new ItemData{actions, e.kind, e.id, e.predefined};
  // find_menu_item looks items up by this key. Submenu items are not made here and carry no id.
  if (!e.id.empty()) g_object_set_data_full(G_OBJECT(item), "vask-item-id", g_strdup(e.id.c_str()), g_free);
  g_signal_connect_data(
      item, "activate", G_CALLBACK(&on_activate), data, [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
      GConnectFlags(0));
  return item;
}

// Returns a new widget with a floating reference, which the menu it is appended to takes over.
// There are three outcomes: a widget, an error, or success with a null widget, which tells fill to
// skip the entry.
Result<GtkWidget*> build_entry(const MenuEntry& e, GtkAccelGroup* accel,
                               const std::shared_ptr<const MenuActions>& actions) {
  switch (e.kind) {
    case MenuEntry::Kind::Separator:
      return gtk_separator_menu_item_new();
    case MenuEntry::Kind::Submenu: {
      if (e.label.empty()) return fail("submenu without a title");
      GtkWidget* item = gtk_menu_item_new_with_label(e.label.c_str());
      GtkWidget* menu = gtk_menu_new();
      // Attached before it is filled, so that destroying the item on an error also destroys the
      // submenu and what was already put in it.
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
      if (accel) gtk_menu_set_accel_group(GTK_MENU(menu), accel);
      if (auto status = fill(GTK_MENU_SHELL(menu), e.children, accel, actions); !status) {
        // The item is in no menu yet and its reference is still floating; sinking it and then
        // dropping it destroys the item.
        g_object_ref_sink(item);
        g_object_unref(item);
        return fail(status.error());
      }
      return item;
    }
    case MenuEntry::Kind::Predefined: {
      const PredefinedForm* form = linux_form(e.predefined);
      if (form == nullptr) return static_cast<GtkWidget*>(nullptr);
      // A label in the entry replaces the default text, but the shortcut still comes from the
      // table.
      GtkWidget* item = new_item(e.label.empty() ? form->label : e.label, actions, e);
      if (auto status = set_accelerator(item, form->accelerator, accel, form->bound); !status) {
        g_object_ref_sink(item);
        g_object_unref(item);
        return fail(status.error());
      }
      return item;
    }
    case MenuEntry::Kind::Item: {
      if (e.id.empty()) return fail("menu item `" + e.label + "` without an id");
      GtkWidget* item = new_item(e.label, actions, e);
      if (auto status = set_accelerator(item, e.accelerator, accel, true); !status) {
        g_object_ref_sink(item);
        g_object_unref(item);
        return fail("menu item `" + e.id + "`: " + status.error());
      }
      return item;
    }
  }
  return fail("unknown menu entry");
}

// Appends the entries in order. On an error the items already added stay in `shell`, and the
// caller has to destroy it.
Status fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, GtkAccelGroup* accel,
            const std::shared_ptr<const MenuActions>& actions) {
  // Items left out can leave separators side by side or at an end; keep one
  // between two items only.
  bool pending_separator = false;
  bool any = false;
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntry::Kind::Separator) {
      // A separator is only remembered here and is added when a later item turns up. The entries
      // separator, A, separator, Services, separator, B, separator thus become A, separator, B:
      // the first finds `any` false, Services yields no widget, and the last has no item after it.
      pending_separator = any;
      continue;
    }
    auto widget = build_entry(e, accel, actions);
    if (!widget) return fail(widget.error());
    if (*widget == nullptr) continue;
    if (pending_separator) gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
    pending_separator = false;
    gtk_menu_shell_append(shell, *widget);
    any = true;
  }
  return ok_status();
}

Result<GtkWidget*> build_shell(GtkWidget* shell, const std::vector<MenuEntry>& entries, GtkAccelGroup* accel,
                               const MenuActions& actions) {
  // Takes over the floating reference, so the unref on failure destroys the whole menu, and on
  // success the caller must release what it gets.
  g_object_ref_sink(shell);
  auto shared = std::make_shared<const MenuActions>(actions);
  if (auto status = fill(GTK_MENU_SHELL(shell), entries, accel, shared); !status) {
    g_object_unref(shell);
    return fail(status.error());
  }
  return shell;  // the caller owns the one reference
}

}  // namespace

Result<GtkWidget*> build_gtk_menu_bar(const MenuBar& bar, GtkAccelGroup* accel, const MenuActions& actions) {
  return build_shell(gtk_menu_bar_new(), bar.menus, accel, actions);
}

Result<GtkWidget*> build_gtk_menu(const std::vector<MenuEntry>& entries, GtkAccelGroup* accel,
                                  const MenuActions& actions) {
  return build_shell(gtk_menu_new(), entries, accel, actions);
}

// Searches the direct children of `menu` only, not its submenus. Returns the first match or null;
// the pointer is borrowed from the menu, so the caller must not unref it.
GtkWidget* find_menu_item(GtkWidget* menu, const std::string& id) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) {
    const char* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(c->data), "vask-item-id"));
    if (item_id && id == item_id) found = GTK_WIDGET(c->data);
  }
  // Frees the list only; the widgets still belong to the menu.
  g_list_free(children);
  return found;
}

// Quit and About come first because they work without a window; everything after the null check
// needs one.
void run_predefined(PredefinedItem item, const PredefinedTarget& t) {
  using P = PredefinedItem;
  if (item == P::Quit) {
    if (t.quit) t.quit();
    return;
  }
  if (item == P::About) {
    gtk_show_about_dialog(t.window, "program-name", t.about_name.c_str(), "version", t.about_version.c_str(), nullptr);
    return;
  }
  if (t.window == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(t.window);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // A window that is not realized has no GdkWindow yet. Its state then counts as 0, so Full Screen
  // asks to enter full screen.
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  const char* edit = nullptr;
  switch (item) {
    case P::Hide:
      gtk_widget_hide(widget);
      return;
    case P::CloseWindow:
      // Acts like the window's close button: a delete-event handler can still keep the window
      // open.
      gtk_window_close(t.window);
      return;
    case P::Minimize:
      gtk_window_iconify(t.window);
      return;
    case P::Maximize:
      if (gtk_window_is_maximized(t.window)) {
        gtk_window_unmaximize(t.window);
      } else {
        gtk_window_maximize(t.window);
      }
      return;
    case P::FullScreen:
      if (state & GDK_WINDOW_STATE_FULLSCREEN) {
        gtk_window_unfullscreen(t.window);
      } else {
        gtk_window_fullscreen(t.window);
      }
      return;
    case P::Undo:
      edit = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case P::Redo:
      edit = WEBKIT_EDITING_COMMAND_REDO;
      break;
    case P::Cut:
      edit = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case P::Copy:
      edit = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case P::Paste:
      edit = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case P::SelectAll:
      edit = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
    // Items with no action here, such as Services, end without doing anything, so `edit` is set
    // whenever the code below the switch runs.
    default:
      return;
  }
  // The web view with the keyboard focus: `main`'s page or a child web view.
  GtkWidget* focus = gtk_window_get_focus(t.window);
  // When the focus is on nothing or on another kind of widget, the command goes to the main view,
  // which may itself be null.
  WebKitWebView* view = focus && WEBKIT_IS_WEB_VIEW(focus) ? WEBKIT_WEB_VIEW(focus) : t.main_view;
  if (view) webkit_web_view_execute_editing_command(view, edit);
}

}  // namespace app_lib::shell
