// Native events to window `main`'s page: who listens, and delivery from any
// thread with back-pressure.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "events.h"

namespace app_lib {

namespace shell {
class App;
}

class EventHub {
 public:
  // Main thread, once the application exists.
  void attach(shell::App* app);
  // The application's loop has ended: nothing more is delivered.
  void detach();

  // Main thread: the page registered or dropped a listener.
  void listen(const std::string& event, std::uint64_t id);
  void unlisten(const std::string& event, std::uint64_t id);
  // Main thread: a new page load has none of the old page's listeners.
  void reset_listeners();
  bool has_listener(const std::string& event) const;

  // Any thread. Off the main thread it waits until the event is delivered.
  void emit(const std::string& event, const nlohmann::json& payload);

  // Like emit, but an event nobody listens to yet is kept until the first
  // listener of that name registers, so an early event is never lost.
  void emit_held(const std::string& event, const nlohmann::json& payload);

  EventSink sink();

 private:
  void deliver(const std::string& event, const nlohmann::json& payload);  // main thread

  std::atomic<shell::App*> app_{nullptr};
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint64_t>> listeners_;
  std::map<std::string, std::vector<nlohmann::json>> held_;
};

}  // namespace app_lib
