#include "event_hub.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "answer_text.h"
#include "shell/shell.h"

namespace app_lib {

void EventHub::attach(shell::App* app) { app_ = app; }
void EventHub::detach() { app_ = nullptr; }

void EventHub::listen(const std::string& event, std::uint64_t id) {
  std::vector<nlohmann::json> held;
  {
    std::lock_guard lock(mutex_);
    listeners_[event].push_back(id);
    auto it = held_.find(event);
    if (it != held_.end()) {
      held = std::move(it->second);
      held_.erase(it);
    }
  }
  // Delivered after the page's listen call has returned its id.
  if (auto* app = app_.load(); app && !held.empty()) {
    app->post([this, event, held = std::move(held)] {
      for (const auto& payload : held) deliver(event, payload);
    });
  }
}

void EventHub::unlisten(const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  std::erase(it->second, id);
  if (it->second.empty()) listeners_.erase(it);
}

void EventHub::reset_listeners() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

bool EventHub::has_listener(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return listeners_.count(event) > 0;
}

void EventHub::deliver(const std::string& event, const nlohmann::json& payload) {
  if (auto* app = app_.load()) app->emit_to_main(event, answer_text(payload));
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) {
  shell::App* app = app_.load();
  if (app == nullptr) return;
  if (app->on_main_thread()) return deliver(event, payload);
  auto done = std::make_shared<std::promise<void>>();
  auto delivered = done->get_future();
  app->post([this, event, payload, done] {
    deliver(event, payload);
    done->set_value();
  });
  // Wait for the main loop, but never forever: it may be shutting down.
  while (delivered.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    if (app_.load() == nullptr) return;
  }
}

void EventHub::emit_held(const std::string& event, const nlohmann::json& payload) {
  {
    std::lock_guard lock(mutex_);
    if (!listeners_.count(event)) {
      held_[event].push_back(payload);
      return;
    }
  }
  emit(event, payload);
}

EventSink EventHub::sink() {
  return [this](const std::string& event, nlohmann::json payload) { emit(event, payload); };
}

}  // namespace app_lib
