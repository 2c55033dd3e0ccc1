/*
 * Carries out window requests on a GTK toplevel that it watches through a weak pointer but doesn't
 * own. Disposing the window sets the shared pointer to null; after that, requests return a
 * failure, while getters fall back to empty, false or a scale of 1. Sizes and positions go in as
 * logical pixels and come out multiplied by the scale factor.
 */
#include "shell/gtk/gtk_window.h"

namespace app_lib::shell {

// No reference is taken, so this handle doesn't keep the window alive. GTK is given the address of
// the `window_` member itself, so the handle must stay at one place in memory while the window
// lives.
GtkWindowHandle::GtkWindowHandle(std::string label, GtkWindow* window) : label_(std::move(label)), window_(window) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

GtkWindowHandle::~GtkWindowHandle() {
  // Without this, a window outliving the handle would later write null into freed memory. A window
  // already gone has dropped the registration itself.
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

// Returns from the calling method, so it has to come before any use of `window_` and only fits
// methods that return a Status.
#define REQUIRE_WINDOW() \
  if (!window_) return fail("window " + label_ + " is gone")

Status GtkWindowHandle::show() {
  REQUIRE_WINDOW();
  gtk_widget_show(GTK_WIDGET(window_));
  return ok_status();
}

Status GtkWindowHandle::hide() {
  REQUIRE_WINDOW();
  gtk_widget_hide(GTK_WIDGET(window_));
  return ok_status();
}

Status GtkWindowHandle::unminimize() {
  REQUIRE_WINDOW();
  gtk_window_deiconify(window_);
  return ok_status();
}

Status GtkWindowHandle::set_focus() {
  REQUIRE_WINDOW();
  // Presenting also shows a hidden window and restores a minimized one, beyond asking for focus.
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  return ok_status();
}

Status GtkWindowHandle::set_size(Size logical) {
  REQUIRE_WINDOW();
  if (logical.width <= 0 || logical.height <= 0) return fail("window size must be positive");
  gtk_window_resize(window_, logical.width, logical.height);
  return ok_status();
}

Status GtkWindowHandle::set_min_size(Size logical) {
  REQUIRE_WINDOW();
  GdkGeometry hints{};
  // Negative limits become 0 here, whereas `set_size` rejects them.
  hints.min_width = std::max(0, logical.width);
  hints.min_height = std::max(0, logical.height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // Grow at once when the window is now below its minimum.
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  if (w < hints.min_width || h < hints.min_height) {
    // Each axis grows on its own: a 640x700 window given a minimum of 800x600 becomes 800x700.
    gtk_window_resize(window_, std::max(w, hints.min_width), std::max(h, hints.min_height));
  }
  return ok_status();
}

Status GtkWindowHandle::center() {
  REQUIRE_WINDOW();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // A window not yet realized has no GdkWindow, hence no current monitor, so the primary one is
  // used.
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  // Some displays, Wayland ones among them, report no primary monitor.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return fail("no monitor to centre on");
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  // The work area's offset keeps the window on its own monitor: with x 1920 and width 1920, an 800
  // wide window goes to 1920 + 560 = 2480.
  gtk_window_move(window_, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
  return ok_status();
}

Size GtkWindowHandle::inner_size() const {
  if (!window_) return {};
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  // GTK reports logical pixels, so 800x600 at scale 2 is returned as 1600x1200.
  const double f = scale_factor();
  return {static_cast<int>(w * f), static_cast<int>(h * f)};
}

Size GtkWindowHandle::outer_size() const {
  if (!window_) return {};
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Frame extents need a realized window; until then the content size stands in for the outer
  // size.
  if (!gdk) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const double f = scale_factor();
  return {static_cast<int>(frame.width * f), static_cast<int>(frame.height * f)};
}

Position GtkWindowHandle::outer_position() const {
  if (!window_) return {};
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  const double f = scale_factor();
  return {static_cast<int>(x * f), static_cast<int>(y * f)};
}

double GtkWindowHandle::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
}

std::string GtkWindowHandle::title() const {
  const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
  // GTK returns null for a window without a title, which must not reach the std::string
  // constructor.
  return t ? t : "";
}

// Gives no flags for a window that is gone or unrealized, so the minimized and fullscreen queries
// answer false then.
GdkWindowState GtkWindowHandle::state() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

bool GtkWindowHandle::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool GtkWindowHandle::is_focused() const { return window_ && gtk_window_is_active(window_); }
bool GtkWindowHandle::is_minimized() const { return state() & GDK_WINDOW_STATE_ICONIFIED; }
bool GtkWindowHandle::is_maximized() const { return window_ && gtk_window_is_maximized(window_); }
bool GtkWindowHandle::is_fullscreen() const { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
bool GtkWindowHandle::is_resizable() const { return window_ && gtk_window_get_resizable(window_); }

}  // namespace app_lib::shell
