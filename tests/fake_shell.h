// A window shell that records what the host asks of it, for tests of host
// logic that runs without a display.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace app_lib::testing {

class FakeWindow final : public shell::Window {
 public:
  // The window logs through this reference and holds no list of its own, so the vector must
  // outlive the window and stay at its address.
  explicit FakeWindow(std::vector<std::string>& calls) : calls_(calls) {}
  bool visible = true;

  const std::string& label() const override { return label_; }
  // show and hide set the flag as well as logging, so a test can check the resulting state or the
  // requests that led to it. A repeated show is logged again.
  Status show() override {
    visible = true;
    return record("show");
  }
  Status hide() override {
    visible = false;
    return record("hide");
  }
  Status unminimize() override { return record("unminimize"); }
  Status set_focus() override { return record("set_focus"); }
  Status set_size(shell::Size) override { return ok_status(); }
  Status set_min_size(shell::Size) override { return ok_status(); }
  Status center() override { return ok_status(); }
  shell::Size inner_size() const override { return {}; }
  shell::Size outer_size() const override { return {}; }
  shell::Position outer_position() const override { return {}; }
  double scale_factor() const override { return 1.0; }
  std::string title() const override { return "Vask"; }
  bool is_visible() const override { return visible; }
  bool is_focused() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_resizable() const override { return true; }

 private:
  // The prefix keeps window requests apart from the app's own in the one shared list: hiding and
  // then quitting leaves "window:hide", "quit".
  Status record(const char* what) {
    calls_.push_back(std::string("window:") + what);
    return ok_status();
  }
  std::string label_ = "main";
  std::vector<std::string>& calls_;
};

class FakeApp : public shell::App {
 public:
  std::vector<std::string> calls;  // everything asked of the shell, in order
  // Takes a reference to calls, which therefore has to be declared above it. Members are destroyed
  // in reverse order, so the window goes before its log.
  std::unique_ptr<FakeWindow> main = std::make_unique<FakeWindow>(calls);
  std::vector<shell::MenuBar> menu_bars;
  std::vector<shell::TraySpec> trays;
  std::vector<shell::MenuHandler> handlers;
  std::vector<double> zooms;
  std::string menu_bar_failure;  // set_menu_bar fails with this when not empty
  // Stays -1 until quit is called, which tells "did not quit" from an exit with code 0.
  int exit_code = -1;

  int run(int, char**) override { return 0; }
  // The app keeps ownership of the returned window; a label other than "main" gives null.
  shell::Window* window(std::string_view label) override { return label == "main" ? main.get() : nullptr; }
  // Runs the work before returning, on the caller's thread, which fits on_main_thread answering
  // true. Tests need no loop or waiting, but work that posts again runs nested, not queued.
  void post(std::function<void()> work) override { work(); }
  void quit(int code) override {
    exit_code = code;
    calls.push_back("quit");
  }
  bool on_main_thread() const override { return true; }
  void emit_to_main(const std::string&, const std::string&) override {}
  Status open_with_system(const std::string&) override { return ok_status(); }
  Status notify(const std::string&, const std::string&) override { return ok_status(); }
  void read_clipboard_text(std::function<void(Result<std::string>)> done) override { done(std::string()); }
  Status write_clipboard_text(const std::string&) override { return ok_status(); }
  nlohmann::json run_dialog(const shell::DialogRequest&) override { return nullptr; }
  // The request is logged before the failure check, so a refused bar still shows in calls, while
  // menu_bars holds just the accepted ones.
  Status set_menu_bar(const shell::MenuBar& bar) override {
    calls.push_back("set_menu_bar");
    if (!menu_bar_failure.empty()) return fail(menu_bar_failure);
    menu_bars.push_back(bar);
    return ok_status();
  }
  void remove_menu_bar() override { calls.push_back("remove_menu_bar"); }
  // Handlers are only stored; a test plays a menu choice by calling one itself.
  void add_menu_handler(shell::MenuHandler handler) override { handlers.push_back(std::move(handler)); }
  Status create_tray(const shell::TraySpec& spec) override {
    calls.push_back("create_tray");
    trays.push_back(spec);
    return ok_status();
  }
  Status run_main_script(const std::string& script) override {
    calls.push_back("main_script:" + script);
    return ok_status();
  }
  Status set_main_zoom(double factor) override {
    zooms.push_back(factor);
    return ok_status();
  }
};

// An event sink that keeps what it was given.
struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
  bool operator==(const EmittedEvent&) const = default;
};

}  // namespace app_lib::testing
