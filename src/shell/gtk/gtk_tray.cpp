/*
 * Checks that the icon bytes decode as PNG, writes them under the user's runtime directory, and
 * points an AppIndicator at that folder and icon name. Creation stops at the first failing step,
 * so undecodable bytes never reach the disk. The caller supplies the finished menu, which is shown
 * and attached before the indicator becomes active.
 */
#include "shell/gtk/gtk_tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <glib/gstdio.h>

#include "shell/gtk/gtk_menu_bar.h"

namespace app_lib::shell {
namespace {

// Serves both as the file's stem and as the name given to the indicator; the two must match for
// the icon to be found.
constexpr const char* kIconName = "vask-tray-symbolic";

// Decodes the whole image without keeping it. Closing the loader matters as much as writing, since
// truncated data may only be reported there.
Status check_png(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error) && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  std::string message = error ? error->message : "no image";
  if (error) g_error_free(error);
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!ok) return fail("tray icon: " + message);
  return ok_status();
}

// AppIndicator takes icon names and a folder, not image data.
Result<std::string> write_icon(const std::string& identifier, std::string_view png) {
  // The identifier names the folder, so programs with different identifiers don't overwrite each
  // other's icon.
  gchar* dir = g_build_filename(g_get_user_runtime_dir(), identifier.c_str(), nullptr);
  std::string folder = dir;
  g_free(dir);
  // An existing folder counts as success, so a later start reuses it.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fail("tray icon: cannot create " + folder);
  gchar* file = g_build_filename(folder.c_str(), (std::string(kIconName) + ".png").c_str(), nullptr);
  GError* error = nullptr;
  const bool ok = g_file_set_contents(file, png.data(), static_cast<gssize>(png.size()), &error);
  g_free(file);
  if (!ok) {
    std::string message = error ? error->message : "write failed";
    if (error) g_error_free(error);
    return fail("tray icon: " + message);
  }
  return folder;
}

}  // namespace

Result<GObject*> create_gtk_tray(const std::string& identifier, const TraySpec& spec, GtkWidget* menu) {
  if (auto status = check_png(spec.icon_png); !status) return fail(status.error());
  auto folder = write_icon(identifier, spec.icon_png);
  if (!folder) return fail(folder.error());

  AppIndicator* indicator = app_indicator_new_with_path(identifier.c_str(), kIconName,
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder->c_str());
  if (indicator == nullptr) return fail("tray icon: the indicator could not be created");
  app_indicator_set_title(indicator, spec.title.c_str());
  // Menu items start hidden in GTK 3, and the indicator's menu mirrors their visibility.
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  if (!spec.secondary_activate_id.empty()) {
    // An id that matches no item leaves the tray without a secondary action; creation still
    // succeeds.
    if (GtkWidget* item = find_menu_item(menu, spec.secondary_activate_id)) {
      app_indicator_set_secondary_activate_target(indicator, item);
    }
  }
  // A new indicator is passive, which keeps it out of the panel until this call.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return G_OBJECT(indicator);
}

}  // namespace app_lib::shell
