/*
 * Splits an accelerator text at its last plus sign and reads the part before it as modifiers and
 * the part after it as the key. parse_accelerator walks the modifiers and sets flags; key_name
 * turns the key into one spelling or fails. Letter case does not matter: "Shift+CmdOrCtrl+O" gives
 * shift, ctrl and "o".
 */
#include "shell/accelerator.h"

#include <cctype>
#include <map>

namespace app_lib::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Result<std::string> key_name(std::string_view key) {
  static const std::map<std::string, std::string, std::less<>> named{
      {"plus", "plus"}, {"+", "plus"},       {"-", "minus"}, {"minus", "minus"}, {"=", "equal"},      {",", "comma"},
      {".", "period"},  {"\\", "backslash"}, {"/", "slash"}, {";", "semicolon"}, {"'", "apostrophe"}, {"`", "grave"},
  };
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return lower(key);
  if (auto it = named.find(lower(key)); it != named.end()) return it->second;
  // A lone "f" was taken as a letter above. Two digits at most reach stoi, so it cannot overflow;
  // "f12" gives "F12", while "F25" falls through to the error.
  if (key.size() >= 2 && key.size() <= 3 && (key[0] == 'F' || key[0] == 'f')) {
    const std::string digits(key.substr(1));
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    }
  }
  return fail("unknown accelerator key `" + std::string(key) + "`");
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator acc;
  if (text.empty()) return fail("empty accelerator");
  // The key is what follows the last separator, which is why a plus key is
  // written "Plus".
  const auto last = text.rfind('+');
  if (last != std::string_view::npos && last + 1 == text.size()) {
    return fail("accelerator `" + std::string(text) + "` has no key");
  }
  // Without a plus sign the whole text is the key and no modifiers are read.
  std::string_view key = last == std::string_view::npos ? text : text.substr(last + 1);
  std::string_view mods = last == std::string_view::npos ? std::string_view() : text.substr(0, last);
  while (!mods.empty()) {
    const auto plus = mods.find('+');
    const std::string mod = lower(mods.substr(0, plus));
    if (mod == "cmdorctrl" || mod == "commandorcontrol" || mod == "ctrl" || mod == "control") {
      acc.ctrl = true;
    } else if (mod == "shift") {
      acc.shift = true;
    } else if (mod == "alt" || mod == "option") {
      acc.alt = true;
    } else {
      return fail("unknown accelerator modifier `" + std::string(mods.substr(0, plus)) + "`");
    }
    // "Shift+CmdOrCtrl" leaves "CmdOrCtrl", then nothing, which ends the loop.
    mods = plus == std::string_view::npos ? std::string_view() : mods.substr(plus + 1);
  }
  auto name = key_name(key);
  if (!name) return fail(name.error());
  acc.key = std::move(*name);
  return acc;
}

}  // namespace app_lib::shell
