// A GTK toplevel behind the shell's Window interface. It outlives its widget:
// once GTK destroys the window every request fails instead of crashing.
#pragma once

#include <gtk/gtk.h>

#include "shell/shell.h"

namespace app_lib::shell {

class GtkWindowHandle final : public Window {
 public:
  GtkWindowHandle(std::string label, GtkWindow* window);
  ~GtkWindowHandle() override;

  bool alive() const { return window_ != nullptr; }
  GtkWindow* widget() const { return window_; }

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_size(Size logical) override;
  Status set_min_size(Size logical) override;
  Status center() override;
  Size inner_size() const override;
  Size outer_size() const override;
  Position outer_position() const override;
  double scale_factor() const override;
  std::string title() const override;
  bool is_visible() const override;
  bool is_focused() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_fullscreen() const override;
  bool is_resizable() const override;

 private:
  GdkWindowState state() const;

  std::string label_;
  GtkWindow* window_;
};

}  // namespace app_lib::shell
