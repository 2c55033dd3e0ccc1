// The hash shared by the build-time packer and the run-time lookup: both must
// agree bit for bit, so it lives in one header.
#pragma once

#include <cstdint>
#include <string_view>

namespace app_lib::assets {

inline constexpr std::uint64_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (std::uint64_t{seed} * 0x9E3779B97F4A7C15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // FNV alone clusters on keys that differ only at the end; finish with a mixer.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace app_lib::assets
