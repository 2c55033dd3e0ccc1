// The application menu bar: its model, the page events its choices become,
// Reload, and the page zoom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "shell/shell.h"

namespace app_lib::menu {

struct SettingsSection {
  std::string_view key;
  std::string_view label;
};

// The settings sections the Settings submenu opens, in menu order.
const std::vector<SettingsSection>& settings_sections();

// The whole bar, top level left to right, items top to bottom.
shell::MenuBar build_menu();

// Main thread. `true` builds the bar anew and installs it; `false` removes it.
void set_menu_visible(shell::App& app, bool visible);

// Main thread: every choice of either menu comes here first.
void handle_menu_event(shell::App& app, const std::string& id, const EventSink& emit);

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;

// The page zoom, held as the bits of a double; 0 means none applied yet and
// the page is at 1.0. Steps are plain additions, rounding and all.
class Zoom {
 public:
  // The factor a zoom item asks for, before clamping; id must be a zoom item.
  double requested(std::string_view id) const;
  // Clamps, stores and returns the stored factor.
  double store(double factor);
  std::uint64_t bits() const { return bits_; }

 private:
  std::uint64_t bits_ = 0;
};

// The one zoom of the process; main thread only.
Zoom& process_zoom();

// Clamps and stores the factor, then sets it on window `main`'s page.
void apply_zoom(shell::App& app, double factor);

}  // namespace app_lib::menu
