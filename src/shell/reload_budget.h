// How often window `main` reloads a page whose web process ended: a few
// times a minute, so a page that ends it again at once is not reloaded in a
// loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace app_lib::shell {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ReloadBudget(std::size_t per_window = 3, Clock::duration window = std::chrono::minutes(1))
      : per_window_(per_window), window_(window) {}

  // True, and counted, when another reload fits into the last window.
  bool take(Clock::time_point now) {
    while (!taken_.empty() && now - taken_.front() >= window_) taken_.pop_front();
    if (taken_.size() >= per_window_) return false;
    taken_.push_back(now);
    return true;
  }

 private:
  std::size_t per_window_;
  Clock::duration window_;
  std::deque<Clock::time_point> taken_;
};

}  // namespace app_lib::shell
