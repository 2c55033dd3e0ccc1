// The window shell: the one surface through which the host reaches windows,
// web views, the custom asset scheme and the main loop. Backends live in
// folders beside this header; nothing else includes a toolkit header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace app_lib::shell {

struct SchemeRequest {
  std::string path;  // the request path as the web view gives it (still percent-encoded)
  bool from_main_view = false;
};

struct SchemeResponse {
  std::string content_type;
  std::vector<std::uint8_t> body;
};

using SchemeHandler = std::function<Result<SchemeResponse>(const SchemeRequest&)>;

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
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
};

class App;

struct AppSpec {
  std::string identifier;
  std::string product_name;
  std::string data_dir;  // web view storage of this program
  bool single_instance = true;
  bool automation = false;  // allow WebKitWebDriver to drive window `main`

  std::string asset_scheme;
  SchemeHandler scheme_handler;
  std::vector<PageScript> page_scripts;
  std::vector<WindowSpec> windows;

  // Called in the first instance when a second launch hands over its arguments.
  std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
  // Called once, on the main thread, after the windows exist.
  std::function<Status(App&)> setup;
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
};

// Implemented by the platform backend linked into the program.
Result<std::unique_ptr<App>> create_app(AppSpec spec);

}  // namespace app_lib::shell
