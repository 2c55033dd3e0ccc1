// Builds a value on a dedicated thread with an exact 8 MiB stack that the
// caller joins at once. A thread that cannot start, or a build that throws,
// ends the process: nothing can run without the application context.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "fatal.h"

namespace app_lib {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

namespace detail {
[[noreturn]] void context_panicked(const std::string& what);
void run_with_stack(const std::function<void()>& body, ThreadCreate create);
}  // namespace detail

template <class T>
T build_on_context_thread(const std::function<T()>& build, ThreadCreate create = &pthread_create) {
  std::optional<T> result;
  detail::run_with_stack(
      [&] {
        try {
          result.emplace(build());
        } catch (const std::exception& e) {
          detail::context_panicked(e.what());
        } catch (...) {
          detail::context_panicked("unknown error");
        }
      },
      create);
  return std::move(*result);
}

}  // namespace app_lib
