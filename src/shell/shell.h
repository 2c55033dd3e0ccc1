// The window shell: the one surface through which the host reaches windows,
// web views, the custom asset scheme and the main loop. Backends live in
// folders beside this header; nothing else includes a toolkit header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace app_lib::shell {

struct SchemeRequest {
  std::string path;   // the request path as the web view gives it (still percent-encoded)
  std::string query;  // the text after "?", still percent-encoded; empty without one
  bool from_main_view = false;
};

struct SchemeResponse {
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond Content-Type
  int status = 200;
};

using SchemeHandler = std::function<Result<SchemeResponse>(const SchemeRequest&)>;
// Takes a request whose answer is made off the main thread (answers false to
// leave it to the scheme handler); `done` may be called from any thread.
using SchemeAnswer = std::function<void(Result<SchemeResponse>)>;
using AsyncSchemeHandler = std::function<bool(const SchemeRequest&, SchemeAnswer done)>;

// How a download of window `main`'s page ended.
struct DownloadReport {
  bool ok = false;
  std::string path;     // where the file is, when saved
  std::string name;     // its file name (the suggested one on failure)
  std::string message;  // why it failed
};

// A script run at document start in the top frame of window `main`'s page.
struct PageScript {
  std::string name;
  std::string source;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  bool resizable = true;
  std::string background;  // a CSS colour; empty keeps the toolkit's default
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

// A drag from outside the program over window `main`'s page. The page sees
// these instead of its own drop events, so a dropped file never replaces it.
struct FileDrag {
  enum class Phase { Enter, Over, Drop, Leave } phase = Phase::Enter;
  std::vector<std::string> paths;  // absolute local paths; none for Leave
  Position position;               // logical pixels from the page's top-left corner
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_size(Size logical) = 0;
  virtual Status set_min_size(Size logical) = 0;
  virtual Status center() = 0;
  virtual Size inner_size() const = 0;  // physical pixels of the content area
  virtual Size outer_size() const = 0;
  virtual Position outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual std::string title() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_resizable() const = 0;
};

// A message from a page's bridge object, with what the shell knows of its sender.
// The bridge object sends JSON text, {"nonce", "cmd", "args", "bytes"}, which
// the host decodes itself; anything else posted to the handler only names the
// key it asks for, and is refused.
struct BridgeMessage {
  std::string text;  // the JSON text, when the page sent one
  std::string key;   // otherwise the `cmd` property, as sent
  std::string window_label;
  std::string webview_label;
  std::string page_uri;
};

// The answer as JSON text, or the failure message.
using BridgeReply = std::function<void(Result<std::string>)>;

struct DialogRequest {
  enum class Kind { Message, Ask, Confirm, Open, Save } kind = Kind::Message;
  std::string title;
  std::string message;
  bool directory = false;  // open: choose folders
  bool multiple = false;   // open: several files
};

// A child web view laid over window `main`'s page, in logical pixels from the
// page's top-left corner.
struct ChildViewSpec {
  std::string label;
  std::string url;
  std::string start_script;  // run at document start in the top frame; empty for none
  bool transparent = false;
  double x = 0, y = 0, width = 1, height = 1;
  // Every address the view may load, its own navigations included.
  std::function<bool(std::string_view uri)> allow_navigation;
  // The answer to any bridge message its page sends: such pages call nothing.
  std::function<std::string(std::string_view key)> refusal;
  // A response it cannot show is ignored instead of becoming a download.
  bool refuse_downloads = false;
};

// Child web views of window `main`, found by label. Main-thread only.
class ChildViews {
 public:
  virtual ~ChildViews() = default;
  virtual std::vector<std::string> labels() const = 0;  // in stacking order, lowest first
  virtual bool exists(std::string_view label) const = 0;
  // Placed above every existing child view and shown.
  virtual Status add(const ChildViewSpec& spec) = 0;
  virtual Status set_position(std::string_view label, double x, double y) = 0;
  virtual Status set_size(std::string_view label, double width, double height) = 0;
  virtual Status set_visible(std::string_view label, bool visible) = 0;
  virtual Status close(std::string_view label) = 0;
  virtual Status load(std::string_view label, const std::string& url) = 0;
  // Runs script in the view's current document. `done`, when given, gets the
  // value as text ("" for undefined, null or a thrown error); it is not called
  // when the view is closed first.
  virtual Status evaluate(std::string_view label, const std::string& js, std::function<void(std::string)> done) = 0;
  // Keys must not reach a child view below a shield: window `main` takes the
  // keyboard focus back from any child view holding it.
  virtual void unfocus_children() = 0;
  // The zoom factor of window `main`'s page.
  virtual double zoom() const = 0;
};

class App;

// Menus are data: the host describes them, the backend builds the widgets.
// Predefined items act inside the shell without reaching the host.
enum class PredefinedItem {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize,
  FullScreen,
};

struct MenuEntry {
  enum class Kind { Item, Separator, Submenu, Predefined } kind = Kind::Item;
  std::string id;           // Item
  std::string label;        // Item, Submenu, and the About item
  std::string accelerator;  // Item: "CmdOrCtrl+N", "Shift+CmdOrCtrl+O", "" for none
  PredefinedItem predefined = PredefinedItem::About;
  std::vector<MenuEntry> children;  // Submenu
};

struct MenuBar {
  std::vector<MenuEntry> menus;  // top level, each a Submenu
  std::string about_name;
  std::string about_version;
};

// Called with the chosen item's id, for a choice in any menu of the program.
using MenuHandler = std::function<void(App&, const std::string& id)>;

struct TraySpec {
  std::string_view icon_png;
  std::string title;
  std::vector<MenuEntry> menu;
  // The item a secondary click on the icon stands for, where the panel has one.
  std::string secondary_activate_id;
};

struct AppSpec {
  std::string identifier;
  std::string product_name;
  std::string data_dir;  // web view storage of this program
  bool single_instance = true;
  bool automation = false;  // allow WebKitWebDriver to drive window `main`

  std::string asset_scheme;
  SchemeHandler scheme_handler;
  AsyncSchemeHandler async_scheme_handler;
  std::vector<PageScript> page_scripts;
  std::vector<WindowSpec> windows;

  // Called in the first instance when a second launch hands over its arguments.
  std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
  // Called once, on the main thread, after the windows exist.
  std::function<Status(App&)> setup;

  // The bridge object's script (top frame of window `main` only) and the
  // handler of its messages; replies may be given later, on the main thread.
  std::string bridge_script;
  std::function<void(App&, BridgeMessage, BridgeReply)> on_bridge_message;
  // Asked for when window `main` starts a load: the bridge script the new
  // document gets; empty keeps the one in place.
  std::function<std::string()> renew_bridge_script;
  // A child view was closed because its web process ended.
  std::function<void(App&, const std::string& label)> on_child_view_ended;
  // Window `main`'s new document has replaced the old one.
  std::function<void(App&)> on_main_load_committed;
  // Window `main`'s page starts a new load: page-side state is gone.
  std::function<void(App&)> on_main_load_started;
  // Navigation requests of window `main`'s page to addresses outside its own:
  // new windows, and top-level loads, which are stopped so the page stays.
  std::function<void(App&, const std::string& uri)> on_main_external_navigation;
  std::function<void(App&, const FileDrag&)> on_main_file_drag;
  // Window `main`'s downloads: the file that will hold one (created empty in
  // `dir`, the user's Downloads folder), and how each ended. Downloads of
  // other views are refused.
  std::function<Result<std::string>(const std::string& dir, const std::string& suggested)> reserve_download;
  std::function<void(App&, const DownloadReport&)> on_main_download;
  // The page origins that count as the program's own.
  std::vector<std::string> own_origins;
  // Every menu choice goes to each of these in order, then to those added later.
  std::vector<MenuHandler> menu_handlers;
};

class App {
 public:
  virtual ~App() = default;
  // Runs the main loop; returns the process's exit code.
  virtual int run(int argc, char** argv) = 0;
  // Main-thread only: the window with this label, or nullptr.
  virtual Window* window(std::string_view label) = 0;
  // Queues work onto the main loop; callable from any thread.
  virtual void post(std::function<void()> work) = 0;
  virtual void quit(int exit_code) = 0;
  virtual bool on_main_thread() const = 0;

  // Main-thread only from here on.
  // Delivers a native event to window `main`'s page without building script
  // text from the payload.
  virtual void emit_to_main(const std::string& event, const std::string& payload_json) = 0;
  virtual Status open_with_system(const std::string& uri) = 0;
  virtual Status notify(const std::string& title, const std::string& body) = 0;
  virtual void read_clipboard_text(std::function<void(Result<std::string>)> done) = 0;
  virtual Status write_clipboard_text(const std::string& text) = 0;
  virtual nlohmann::json run_dialog(const DialogRequest& request) = 0;
  // Child web views of window `main`; nullptr while that window is missing.
  virtual ChildViews* child_views() { return nullptr; }

  // Builds the bar anew inside window `main`, above the page, replacing any
  // earlier one. Fails only while building, and then changes nothing.
  virtual Status set_menu_bar(const MenuBar& bar) = 0;
  virtual void remove_menu_bar() = 0;
  virtual void add_menu_handler(MenuHandler handler) = 0;
  virtual Status create_tray(const TraySpec& spec) = 0;
  // Window `main`'s own page only; child web views are left alone.
  virtual Status run_main_script(const std::string& script) = 0;
  virtual Status set_main_zoom(double factor) = 0;
};

// Implemented by the platform backend linked into the program.
Result<std::unique_ptr<App>> create_app(AppSpec spec);

}  // namespace app_lib::shell
