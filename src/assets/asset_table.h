// The embedded asset table: file keys ("/index.html") mapped to Brotli bodies,
// with a perfect hash so a lookup is one hash and one comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app_lib::assets {

struct AssetSlot {
  const char* key;  // nullptr for an empty slot
  std::uint32_t key_length;
  std::uint32_t body;  // index into the body list
};

struct AssetBody {
  std::uint64_t offset;  // into the blob
  std::uint64_t length;
  std::uint64_t raw_length;  // decompressed size, so the answer is allocated once
};

// Plain views over the generated (or, in tests, freshly packed) arrays.
struct AssetTableData {
  const AssetSlot* slots;
  std::uint32_t slot_count;
  const std::uint32_t* displacements;
  std::uint32_t bucket_count;
  const AssetBody* bodies;
  std::uint32_t body_count;
  const std::uint8_t* blob;
  std::uint64_t blob_size;
  std::uint32_t key_count;
};

class AssetTable {
 public:
  explicit AssetTable(const AssetTableData& data) : data_(data) {}

  // Index of the body stored under the key, if the key is in the table.
  std::optional<std::uint32_t> find(std::string_view key) const;

  // The decompressed bytes of the key; nullopt when absent or undecodable.
  // Every call decompresses afresh: nothing is cached.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  std::uint32_t key_count() const { return data_.key_count; }
  std::vector<std::string_view> keys() const;
  // The compressed body of a key, for measurements against a plain decode.
  std::optional<std::pair<const std::uint8_t*, std::size_t>> compressed(std::string_view key) const;
  std::uint32_t body_count() const { return data_.body_count; }

 private:
  AssetTableData data_;
};

// Streams a Brotli body through a small working buffer into a new vector;
// `expected_size` only sizes the first allocation.
std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::uint8_t* data, std::size_t size,
                                                           std::size_t expected_size = 0);

// The table linked into the executable.
const AssetTable& embedded_assets();

}  // namespace app_lib::assets
