// The end of the process for failures nothing can recover from.
#pragma once

#include <string>

namespace app_lib {

// Prints one line to standard error, flushes the log and exits with code 101.
[[noreturn]] void fatal(const std::string& message);

}  // namespace app_lib
