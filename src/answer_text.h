// The JSON text of a bridge answer, as the page parses it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace app_lib {

// The same text as dump() with no indent, no ASCII escaping and invalid
// UTF-8 replaced, but long strings (file contents, command output) are copied
// in runs instead of being decoded one byte at a time.
std::string answer_text(const nlohmann::json& value);
std::string answer_text(const nlohmann::ordered_json& value);

}  // namespace app_lib
