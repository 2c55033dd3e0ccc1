#include "event_hub.h"

#include <algorithm>
#include <chrono>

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
  deliver_text(event, answer_text(payload));
}

void EventHub::deliver_text(const std::string& event, const std::string& text) {
  if (auto* app = app_.load()) app->emit_to_main(event, text);
}

void EventHub::emit(const std::string& event, nlohmann::json payload) {
  shell::App* app = app_.load();
  if (app == nullptr) return;
  if (app->on_main_thread()) return deliver(event, payload);
  // The text is made here, so the main loop only hands it over.
  std::string text = answer_text(payload);
  std::unique_lock lock(flight_mutex_);
  // A bounded window keeps a fast producer from queueing without limit,
  // while the producer and the main loop still work side by side.
  while (pending_.size() >= static_cast<std::size_t>(kMaxInFlight)) {
    // Never forever: the main loop may be shutting down.
    if (flight_cv_.wait_for(lock, std::chrono::milliseconds(200)) == std::cv_status::timeout &&
        app_.load() == nullptr) {
      return;
    }
  }
  pending_.emplace_back(event, std::move(text));
  if (drain_posted_) return;
  // One task takes every event queued by the time it runs, so the loop is
  // woken once per batch. Work posted after this emit runs after it.
  drain_posted_ = true;
  lock.unlock();
  app->post([this] { drain(); });
}

void EventHub::drain() {
  // At most what is queued now, so a producer that never stops can't keep
  // the main loop from its other work.
  std::size_t left;
  {
    std::lock_guard lock(flight_mutex_);
    left = pending_.size();
  }
  for (; left > 0; --left) {
    std::pair<std::string, std::string> next;
    {
      std::lock_guard lock(flight_mutex_);
      next = std::move(pending_.front());
      pending_.pop_front();
    }
    flight_cv_.notify_all();
    deliver_text(next.first, next.second);
  }
  {
    std::lock_guard lock(flight_mutex_);
    if (pending_.empty()) {
      drain_posted_ = false;
      return;
    }
  }
  if (auto* app = app_.load()) app->post([this] { drain(); });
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
  return [this](const std::string& event, nlohmann::json payload) { emit(event, std::move(payload)); };
}

}  // namespace app_lib
