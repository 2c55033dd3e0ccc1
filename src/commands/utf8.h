// UTF-8 checks and conversions for bytes from the file system and the system,
// which promise no encoding: names, contents, host names, paths.
#pragma once

#include <string>
#include <string_view>

namespace app_lib::commands::utf8 {

bool is_valid(std::string_view bytes);

// Each maximal ill-formed subsequence becomes one U+FFFD, the usual practice
// that keeps the count of replacements independent of how the bytes are cut.
std::string to_text_lossy(std::string_view bytes);
void append_lossy(std::string& out, std::string_view bytes);

// Full Unicode lower-casing without locale tailoring (so "I" stays "i" in a
// Turkish locale), including "İ" -> "i̇" and the final-sigma rule. The input
// must be valid UTF-8.
std::string to_lower(std::string_view text);

}  // namespace app_lib::commands::utf8
