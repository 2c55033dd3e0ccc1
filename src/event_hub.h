// Native events to window `main`'s page: who listens, and delivery from any
// thread with back-pressure. Events are delivered in the order they were
// emitted from any one thread, and none is dropped while the loop runs.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

  // Any thread. Off the main thread it queues the event for the main loop
  // and returns at once, unless kMaxInFlight events are still queued: then
  // it waits until one has been taken.
  void emit(const std::string& event, nlohmann::json payload);
  static constexpr int kMaxInFlight = 16;

  // Like emit, but an event nobody listens to yet is kept until the first
  // listener of that name registers, so an early event is never lost.
  void emit_held(const std::string& event, const nlohmann::json& payload);

  EventSink sink();

 private:
  void deliver(const std::string& event, const nlohmann::json& payload);  // main thread
  void deliver_text(const std::string& event, const std::string& text);   // main thread

  std::atomic<shell::App*> app_{nullptr};
  void drain();  // main thread: delivers what other threads queued

  std::mutex flight_mutex_;
  std::condition_variable flight_cv_;
  std::deque<std::pair<std::string, std::string>> pending_;  // event, JSON text
  bool drain_posted_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint64_t>> listeners_;
  std::map<std::string, std::vector<nlohmann::json>> held_;
};

}  // namespace app_lib
