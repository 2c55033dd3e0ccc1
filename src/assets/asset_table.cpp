#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>

#include "assets/asset_hash.h"

namespace app_lib::assets {

std::optional<std::uint32_t> AssetTable::find(std::string_view key) const {
  if (data_.slot_count == 0 || data_.bucket_count == 0) return std::nullopt;
  const std::uint32_t bucket = asset_hash(key, 0) % data_.bucket_count;
  const std::uint32_t slot = asset_hash(key, data_.displacements[bucket]) % data_.slot_count;
  const AssetSlot& s = data_.slots[slot];
  if (s.key == nullptr || s.key_length != key.size()) return std::nullopt;
  if (std::memcmp(s.key, key.data(), key.size()) != 0) return std::nullopt;
  return s.body;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
  const auto body = find(key);
  if (!body || *body >= data_.body_count) return std::nullopt;
  const AssetBody& b = data_.bodies[*body];
  if (b.offset + b.length > data_.blob_size) return std::nullopt;
  return brotli_decompress(data_.blob + b.offset, b.length);
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> keys;
  for (std::uint32_t i = 0; i < data_.slot_count; ++i) {
    if (data_.slots[i].key != nullptr) keys.emplace_back(data_.slots[i].key, data_.slots[i].key_length);
  }
  return keys;
}

std::optional<std::pair<const std::uint8_t*, std::size_t>> AssetTable::compressed(std::string_view key) const {
  const auto body = find(key);
  if (!body || *body >= data_.body_count) return std::nullopt;
  const AssetBody& b = data_.bodies[*body];
  return std::pair{data_.blob + b.offset, static_cast<std::size_t>(b.length)};
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::uint8_t* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;

  constexpr std::size_t kChunk = 4096;
  std::array<std::uint8_t, kChunk> in_buf;
  std::array<std::uint8_t, kChunk> out_buf;
  std::vector<std::uint8_t> out;
  out.reserve(size);

  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (consumed == size) break;  // truncated body
      avail_in = std::min(kChunk, size - consumed);
      std::memcpy(in_buf.data(), data + consumed, avail_in);
      consumed += avail_in;
      next_in = in_buf.data();
    }
    std::size_t avail_out = kChunk;
    std::uint8_t* next_out = out_buf.data();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), out_buf.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace app_lib::assets
