/*
 * Finds embedded files by key and unpacks their Brotli bodies on demand. A key's hash picks a
 * bucket, and the hash with that bucket's displacement picks a single slot, whose body index leads
 * to a range of the blob. lookup passes that range through brotli_decompress into a new vector,
 * while compressed returns a pointer into the blob itself. The table holds views only, so the
 * arrays must outlive it and every key view or pointer it hands out.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>

#include "assets/asset_hash.h"

namespace app_lib::assets {

std::optional<std::uint32_t> AssetTable::find(std::string_view key) const {
  // An empty table has no displacement or slot to read, so each key counts as absent.
  if (data_.slot_count == 0 || data_.bucket_count == 0) return std::nullopt;
  const std::uint64_t hash = asset_hash(key);
  const std::uint32_t slot =
      asset_slot(hash, data_.displacements[asset_bucket(hash, data_.bucket_count)], data_.slot_count);
  const AssetSlot& s = data_.slots[slot];
  // A key that isn't in the table still hashes to some slot, so the stored key decides. Equal
  // lengths come first, or memcmp could read past the shorter key.
  if (s.key == nullptr || s.key_length != key.size()) return std::nullopt;
  if (std::memcmp(s.key, key.data(), key.size()) != 0) return std::nullopt;
  return s.body;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
  const auto body = find(key);
  if (!body || *body >= data_.body_count) return std::nullopt;
  const AssetBody& b = data_.bodies[*body];
  if (b.offset + b.length > data_.blob_size) return std::nullopt;
  return brotli_decompress(data_.blob + b.offset, b.length, b.raw_length);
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

std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::uint8_t* data, std::size_t size,
                                                           std::size_t expected_size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;

  // The body is already in memory, so the decoder reads it in place; seeing
  // the whole input lets it size its window to the body instead of the
  // encoder's maximum. Output streams through one small working buffer.
  constexpr std::size_t kChunk = 4096;
  std::array<std::uint8_t, kChunk> out_buf;
  std::vector<std::uint8_t> out;
  // Growing a large buffer step by step costs more than the decoding itself.
  out.reserve(expected_size ? expected_size : size);

  std::size_t avail_in = size;
  const std::uint8_t* next_in = data;
  BrotliDecoderResult result;
  do {
    std::size_t avail_out = kChunk;
    std::uint8_t* next_out = out_buf.data();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // next_out now points behind the last byte written, so just the filled part is appended: 10000
    // bytes can arrive as 4096, 4096 and 1808.
    out.insert(out.end(), out_buf.data(), next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // Freed before the result is judged, so the failing path releases the decoder too.
  BrotliDecoderDestroyInstance(state);
  // The decoder was given the whole body at the start, so a request for more input means a
  // truncated body and counts as failure.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace app_lib::assets
