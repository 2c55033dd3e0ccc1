// Accelerators in the shell's own syntax ("CmdOrCtrl+N", "Shift+CmdOrCtrl+O",
// "CmdOrCtrl+Plus") turned into modifiers and a key name of the X keysym set,
// so a backend only has to look the name up.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace app_lib::shell {

struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string key;  // "n", "comma", "backslash", "plus", "minus", "0", "F11"
};

Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace app_lib::shell
