#include "shell/reload_budget.h"

#include <gtest/gtest.h>

namespace {

using app_lib::shell::ReloadBudget;
using namespace std::chrono_literals;

TEST(ReloadBudget, ThreeReloadsInAnyMinute) {
  ReloadBudget budget;
  const auto t0 = ReloadBudget::Clock::time_point{} + 1h;
  struct Step {
    std::chrono::milliseconds at;
    bool allowed;
  } steps[] = {
      {0ms, true},      {1000ms, true},  {2000ms, true}, {3000ms, false},  // a fourth within the minute
      {59999ms, false}, {60000ms, true},                                   // the first has left the window
      {60500ms, false},                                                    // the second and third are still in it
      {62000ms, true},
  };
  for (const auto& s : steps) EXPECT_EQ(budget.take(t0 + s.at), s.allowed) << s.at.count();
}

}  // namespace
