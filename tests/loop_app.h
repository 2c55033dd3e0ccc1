// A shell whose main loop is a thread of its own: posted work runs there, in
// the order it was posted, and events delivered to the page go to `on_emit`.
// Work can be held back to stand for a main loop that is busy; work still
// queued when the loop ends is dropped, as GLib drops idle sources.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "fake_shell.h"

namespace app_lib::testing {

class LoopApp final : public FakeApp {
 public:
  explicit LoopApp(std::function<void(const std::string&, const std::string&)> on_emit)
      : on_emit_(std::move(on_emit)), thread_([this] { loop(); }) {}
  ~LoopApp() override {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
      held_ = false;
    }
    cv_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(work));
      ++posted_;
    }
    cv_.notify_all();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  void emit_to_main(const std::string& event, const std::string& payload_json) override {
    on_emit_(event, payload_json);
  }

  // While held, posted work waits in the queue.
  void hold(bool held) {
    {
      std::lock_guard lock(mu_);
      held_ = held;
    }
    cv_.notify_all();
  }
  std::size_t posted() {
    std::lock_guard lock(mu_);
    return posted_;
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || (!held_ && !queue_.empty()); });
      // Like a main loop that has ended: what is still queued never runs.
      if (stop_) return;
      if (held_) continue;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::function<void(const std::string&, const std::string&)> on_emit_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t posted_ = 0;
  bool held_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace app_lib::testing
