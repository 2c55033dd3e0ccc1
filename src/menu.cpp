/*
 * Builds the menu bar as a tree of entries, installs or removes it, and turns the id of a chosen
 * item into an action. An id is looked up first among the page events, then by the settings
 * prefix, then as Reload or a zoom item. An item added to the bar therefore also needs a match in
 * one of those steps, or choosing it does nothing. Zoom choices read and update one value shared
 * by the whole process.
 */
#include "menu.h"

#include <algorithm>
#include <bit>

#include "log.h"

namespace app_lib::menu {
namespace {

using shell::MenuEntry;
using shell::PredefinedItem;
using Kind = MenuEntry::Kind;

// These helpers fill MenuEntry by position: kind, id, label, accelerator, predefined item,
// children. A change in the order of its fields must be repeated in all four.
MenuEntry item(std::string id, std::string label, std::string accelerator = "") {
  return {Kind::Item, std::move(id), std::move(label), std::move(accelerator), {}, {}};
}
MenuEntry separator() { return {Kind::Separator, {}, {}, {}, {}, {}}; }
MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
  return {Kind::Submenu, {}, std::move(label), {}, {}, std::move(children)};
}
MenuEntry predefined(PredefinedItem which, std::string label = "") {
  return {Kind::Predefined, {}, std::move(label), {}, which, {}};
}

// Choices that only tell the page: id, event, payload.
struct PageEvent {
  std::string_view id;
  std::string_view event;
  // Sent even when empty, so the receiver gets an empty string rather than no payload.
  std::string_view payload;
};

constexpr PageEvent kPageEvents[] = {
    {"open_settings", "menu:open-settings", ""},
    {"check_updates", "menu:check-updates", ""},
    {"switch_workspace", "menu:switch-workspace", ""},
    {"sign_out", "menu:sign-out", ""},
    {"toggle_sidebar", "menu:toggle-sidebar", ""},
    {"new_chat", "menu:new-chat", ""},
    {"start_voice", "menu:start-voice", ""},
    {"top_up", "menu:top-up", ""},
    {"help_docs", "menu:help", "docs"},
    {"help_shortcuts", "menu:help", "shortcuts"},
    {"help_support", "menu:help", "support"},
};

// Shared by build_menu, which puts it before a section key, and handle_menu_event, which strips it
// again; "inbox" becomes the id "settings_inbox" and returns as "inbox".
constexpr std::string_view kSettingsPrefix = "settings_";

}  // namespace

const std::vector<SettingsSection>& settings_sections() {
  // Keys are sent to the page exactly as written, case included, so "apiAccess" must match the
  // name the page uses. The views point at string literals and the vector is static, so the
  // returned reference stays valid.
  static const std::vector<SettingsSection> sections{
      {"general", "General"},
      {"security", "Security"},
      {"agent", "Agent"},
      {"agentGovernance", "Agent Governance"},
      {"calendars", "Calendars"},
      {"inbox", "Inbox"},
      {"team", "Team"},
      {"apiAccess", "API Access"},
      {"downloadApps", "Download Apps"},
  };
  return sections;
}

shell::MenuBar build_menu() {
  // The submenu's entries are gathered first because the vector is moved into the bar below and
  // must be complete by then.
  std::vector<MenuEntry> settings{item("open_settings", "Open Settings", "CmdOrCtrl+,"), separator()};
  for (const auto& s : settings_sections()) {
    settings.push_back(item(std::string(kSettingsPrefix) + std::string(s.key), std::string(s.label)));
  }
  shell::MenuBar bar;
  bar.about_name = "Vask";
  bar.about_version = "0.5.65";
  bar.menus = {
      submenu("Vask",
              {predefined(PredefinedItem::About, "About Vask"), item("check_updates", "Check for Updates\u2026"),
               separator(), submenu("Settings", std::move(settings)), separator(), predefined(PredefinedItem::Services),
               separator(), predefined(PredefinedItem::Hide), predefined(PredefinedItem::HideOthers),
               predefined(PredefinedItem::ShowAll), separator(), predefined(PredefinedItem::Quit)}),
      submenu("File", {item("switch_workspace", "Switch Workspace\u2026", "Shift+CmdOrCtrl+O"),
                       item("sign_out", "Sign Out"), separator(), predefined(PredefinedItem::CloseWindow)}),
      submenu("Edit", {predefined(PredefinedItem::Undo), predefined(PredefinedItem::Redo), separator(),
                       predefined(PredefinedItem::Cut), predefined(PredefinedItem::Copy),
                       predefined(PredefinedItem::Paste), predefined(PredefinedItem::SelectAll)}),
      submenu("View",
              {item("toggle_sidebar", "Toggle Sidebar", "CmdOrCtrl+\\"), item("reload", "Reload", "CmdOrCtrl+R"),
               separator(), item("zoom_in", "Zoom In", "CmdOrCtrl+Plus"), item("zoom_out", "Zoom Out", "CmdOrCtrl+-"),
               item("zoom_reset", "Actual Size", "CmdOrCtrl+0"), separator(), predefined(PredefinedItem::FullScreen)}),
      submenu("Agent",
              {item("new_chat", "New Chat", "CmdOrCtrl+N"), separator(),
               item("start_voice", "Start Voice Session", "Shift+CmdOrCtrl+V"), item("top_up", "Top Up Balance")}),
      submenu("Window", {predefined(PredefinedItem::Minimize), predefined(PredefinedItem::Maximize), separator(),
                         predefined(PredefinedItem::CloseWindow)}),
      submenu("Help", {item("help_docs", "Documentation"), item("help_shortcuts", "Keyboard Shortcuts"),
                       item("help_support", "Contact Support")}),
  };
  return bar;
}

void set_menu_visible(shell::App& app, bool visible) {
  if (!visible) return app.remove_menu_bar();
  // Nothing is returned to the caller, so a bar that could not be installed shows up only as this
  // warning.
  if (auto status = app.set_menu_bar(build_menu()); !status) {
    log::target("app_lib::menu")->warn("set_menu_visible build_menu failed: {}", status.error());
  }
}

void handle_menu_event(shell::App& app, const std::string& id, const EventSink& emit) {
  for (const auto& e : kPageEvents) {
    // Ids must match in full, and the first match ends the handling.
    if (id == e.id) return emit(std::string(e.event), std::string(e.payload));
  }
  // "settings_team" sends the same event as "open_settings", but with the payload "team" instead
  // of an empty one.
  if (id.starts_with(kSettingsPrefix)) return emit("menu:open-settings", id.substr(kSettingsPrefix.size()));
  if (id == "reload") {
    (void)app.run_main_script("window.location.reload()");
    return;
  }
  // The next factor is worked out from the stored one before apply_zoom overwrites it. Ids that
  // reach this point and are not zoom items are ignored.
  if (id == "zoom_in" || id == "zoom_out" || id == "zoom_reset") apply_zoom(app, process_zoom().requested(id));
}

double Zoom::requested(std::string_view id) const {
  if (id == "zoom_reset") return 1.0;
  // Whatever is neither reset nor zoom_in counts as zooming out, which is why the id must be
  // checked by the caller.
  const bool in = id == "zoom_in";
  // Zero bits cannot be a stored factor, since store keeps factors at 0.5 or above. The first step
  // starts from the page's 1.0 and gives 1.1 or 0.9.
  if (bits_ == 0) return in ? 1.1 : 0.9;
  const double stored = std::bit_cast<double>(bits_);
  // The result may leave the range: at 3.0, zooming in asks for 3.1, and store brings it back to
  // 3.0.
  return in ? stored + 0.1 : stored - 0.1;
}

double Zoom::store(double factor) {
  factor = std::clamp(factor, kMinZoom, kMaxZoom);
  bits_ = std::bit_cast<std::uint64_t>(factor);
  return factor;
}

Zoom& process_zoom() {
  static Zoom zoom;
  return zoom;
}

// Storing comes first because it returns the clamped factor, and that is the one the page must
// get, so that the next step starts from what was asked of the page.
void apply_zoom(shell::App& app, double factor) { (void)app.set_main_zoom(process_zoom().store(factor)); }

}  // namespace app_lib::menu
