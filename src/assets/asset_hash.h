// The hashes shared by the build-time packer and the run-time lookup: both
// must agree bit for bit, so they live in one header. A key is hashed once;
// its bucket and its slot both derive from that one value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace app_lib::assets {

inline constexpr std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Eight bytes at a time; the tail is folded in byte by byte.
inline std::uint64_t asset_hash(std::string_view key, std::uint64_t seed = 0) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ seed ^ (key.size() * 0xC2B2AE3D27D4EB4FULL);
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, key.data() + i, 8);
    h = (h ^ mix64(w)) * 0x100000001b3ULL;
  }
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i < key.size(); ++i, ++k)
    tail |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * k);
  return mix64(h ^ tail);
}

inline std::uint32_t asset_bucket(std::uint64_t hash, std::uint32_t bucket_count) {
  return static_cast<std::uint32_t>(hash % bucket_count);
}

inline std::uint32_t asset_slot(std::uint64_t hash, std::uint32_t displacement, std::uint32_t slot_count) {
  return static_cast<std::uint32_t>(mix64(hash ^ (std::uint64_t{displacement} * 0x9E3779B97F4A7C15ULL)) % slot_count);
}

}  // namespace app_lib::assets
