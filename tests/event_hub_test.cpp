// Delivery of native events from other threads through the main loop: in
// order per thread, none lost, and a bounded number waiting at any time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "event_hub.h"
#include "loop_app.h"

namespace app_lib {
namespace {

using testing::LoopApp;

struct Received {
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, std::vector<int>> by_event;

  void take(const std::string& event, const std::string& json) {
    {
      std::lock_guard lock(mu);
      by_event[event].push_back(nlohmann::json::parse(json).get<int>());
    }
    cv.notify_all();
  }
  bool wait_for_count(const std::string& event, std::size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return by_event[event].size() >= n; });
  }
  std::vector<int> of(const std::string& event) {
    std::lock_guard lock(mu);
    return by_event[event];
  }
};

template <typename Pred>
bool eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

std::vector<int> sequence(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

TEST(EventHub, EventsOfEachThreadArriveInOrderAndNoneIsLost) {
  Received got;
  EventHub hub;  // outlives the loop, as the program's does
  LoopApp app([&](const std::string& e, const std::string& j) { got.take(e, j); });
  hub.attach(&app);
  constexpr int kEach = 2000;
  std::thread a([&] {
    for (int i = 0; i < kEach; ++i) hub.emit("a", i);
  });
  std::thread b([&] {
    for (int i = 0; i < kEach; ++i) hub.emit("b", i);
  });
  a.join();
  b.join();
  ASSERT_TRUE(got.wait_for_count("a", kEach));
  ASSERT_TRUE(got.wait_for_count("b", kEach));
  EXPECT_EQ(got.of("a"), sequence(kEach));
  EXPECT_EQ(got.of("b"), sequence(kEach));
  hub.detach();
}

TEST(EventHub, AProducerWaitsOnceTheWindowIsFullUntilTheLoopTakesEvents) {
  Received got;
  EventHub hub;  // outlives the loop, as the program's does
  LoopApp app([&](const std::string& e, const std::string& j) { got.take(e, j); });
  hub.attach(&app);
  app.hold(true);  // a busy main loop
  constexpr int kTotal = EventHub::kMaxInFlight * 3;
  std::atomic<int> returned{0};
  std::thread producer([&] {
    for (int i = 0; i < kTotal; ++i) {
      hub.emit("out", i);
      ++returned;
    }
  });
  // The producer runs ahead of the busy loop by the window.
  const bool ran_ahead = eventually([&] { return returned.load() >= EventHub::kMaxInFlight; });
  // Room for a producer that ignores the window to overrun it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ran_ahead) << "emit waited for the loop with room in the window";
  EXPECT_EQ(returned.load(), EventHub::kMaxInFlight);
  EXPECT_TRUE(got.of("out").empty());

  app.hold(false);
  producer.join();
  ASSERT_TRUE(got.wait_for_count("out", kTotal));
  EXPECT_EQ(got.of("out"), sequence(kTotal));
  hub.detach();
}

TEST(EventHub, OnTheMainThreadAnEventIsDeliveredBeforeEmitReturns) {
  Received got;
  EventHub hub;  // outlives the loop, as the program's does
  LoopApp app([&](const std::string& e, const std::string& j) { got.take(e, j); });
  hub.attach(&app);
  std::promise<std::vector<int>> seen;
  app.post([&] {
    hub.emit("now", 7);
    seen.set_value(got.of("now"));
  });
  EXPECT_EQ(seen.get_future().get(), std::vector<int>{7});
  hub.detach();
}

TEST(EventHub, AWaitingProducerIsReleasedWhenTheLoopGoesAway) {
  EventHub hub;
  LoopApp app([](const std::string&, const std::string&) {});
  hub.attach(&app);
  app.hold(true);
  std::atomic<bool> finished{false};
  std::atomic<int> returned{0};
  std::thread producer([&] {
    for (int i = 0; i < EventHub::kMaxInFlight + 5; ++i, ++returned) hub.emit("out", i);
    finished = true;
  });
  EXPECT_TRUE(eventually([&] { return returned.load() >= EventHub::kMaxInFlight; }));
  hub.detach();
  producer.join();  // would hang if the producer kept waiting for a loop that is gone
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace app_lib
