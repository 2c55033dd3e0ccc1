/*
 * Runs a callable on a thread of fixed stack size and waits for it, ending the process if the
 * thread cannot start.
 */
#include "context_thread.h"

#include <unistd.h>

#include <cstdio>

namespace app_lib {

namespace detail {

void context_panicked(const std::string& what) {
  std::fprintf(stderr, "thread 'context' panicked: the generated context panicked during its creation: %s\n",
               what.c_str());
  std::fflush(stderr);
  // _exit skips exit handlers and static destructors while the calling thread still waits in the
  // join.
  _exit(101);
}

namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

void run_with_stack(const std::function<void()>& body, ThreadCreate create) {
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kContextStackSize) == 0 &&
                 create(&thread, &attr, &trampoline, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attr);
  if (!started) fatal("unable to create thread with 8MiB stack");
  // The thread uses the body through a bare pointer, which this wait keeps valid.
  pthread_join(thread, nullptr);
}

}  // namespace detail
}  // namespace app_lib
