// JSON text from outside the host (pages, servers, files) is parsed only
// through here: nesting beyond a fixed depth is refused before any value is
// built, since printing, comparing and copying values recurse on it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace app_lib {

inline constexpr std::size_t kMaxJsonDepth = 128;

// True when arrays and objects in `text` nest deeper than `limit`. Brackets
// inside strings do not count; the text need not be valid JSON.
bool nested_deeper_than(std::string_view text, std::size_t limit);

// The parsed value, or a discarded value when the text is not JSON or nests
// too deeply (test with is_discarded()).
nlohmann::json parse_bounded_json(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace app_lib
