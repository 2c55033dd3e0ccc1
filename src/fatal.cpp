/*
 * Writes the message before anything else, then leaves through _exit, which runs no atexit
 * handlers or static destructors.
 */
#include "fatal.h"

#include <unistd.h>

#include <cstdio>

#include "log.h"

namespace app_lib {

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  log::flush();
  _exit(101);
}

}  // namespace app_lib
