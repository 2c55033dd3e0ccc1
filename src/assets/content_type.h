// The content type of a served asset: its byte signature first, then its extension.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace app_lib::assets {

std::string_view content_type(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace app_lib::assets
