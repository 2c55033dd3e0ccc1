// Turns a request path of the asset scheme into the bytes and type to answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"
#include "result.h"

namespace app_lib::assets {

struct AssetResponse {
  std::string key;  // the key actually served, with its leading "/"
  std::string content_type;
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond the type
};

// Percent-decodes a path; sequences that are not valid UTF-8 become U+FFFD.
std::string percent_decode(std::string_view path);

// Tries the path, path + ".html", path + "/index.html" and "index.html", in
// that order, and types the answer by the key that was found. The app's
// pages may only be a top document: HTML answers refuse every framing.
Result<AssetResponse> resolve_asset_request(const AssetTable& table, std::string_view request_path);

}  // namespace app_lib::assets
