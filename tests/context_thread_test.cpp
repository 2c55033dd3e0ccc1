/*
 * Checks the helper that runs a build function on a thread with a large stack and hands its result
 * back, and the ways it ends the process. The fatal cases run as death tests, because the process
 * exits with 101.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "context_thread.h"

namespace {

using app_lib::build_on_context_thread;

TEST(ContextThread, BuildsOnAThreadWithAnExact8MiBStack) {
  const pthread_t caller = pthread_self();
  auto result = build_on_context_thread<std::pair<bool, std::size_t>>([&] {
    pthread_attr_t attr;
    // Asks the running thread itself, so this is the stack it really got.
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return std::pair{pthread_equal(caller, pthread_self()) != 0, size};
  });
  EXPECT_FALSE(result.first);
  EXPECT_EQ(result.second, 8u * 1024 * 1024);
}

TEST(ContextThread, MovesTheResultBack) {
  // A unique_ptr cannot be copied, so this compiles only if the result is moved.
  auto value =
      build_on_context_thread<std::unique_ptr<std::string>>([] { return std::make_unique<std::string>("ctx"); });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "ctx");
}

// Takes the place of pthread_create and always fails.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(ContextThreadDeathTest, ThreadThatCannotStartIsFatal) {
  EXPECT_EXIT(build_on_context_thread<int>([] { return 1; }, &refuse_thread), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack\n$");
}

TEST(ContextThreadDeathTest, ThrowingBuildEndsWith101AndOneLine) {
  EXPECT_EXIT(build_on_context_thread<int>([]() -> int { throw std::runtime_error("bad table"); }),
              ::testing::ExitedWithCode(101), "^[^\n]*context panicked during its creation: bad table\n$");
}

TEST(ContextThreadDeathTest, FatalPrintsItsMessageAndExits101) {
  EXPECT_EXIT(app_lib::fatal("error while running VASK Desktop: no display"), ::testing::ExitedWithCode(101),
              "^error while running VASK Desktop: no display\n$");
}

}  // namespace
