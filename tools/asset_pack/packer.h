// Packs a folder of files into an asset table: identical files share one
// Brotli body, and keys get a perfect hash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace asset_pack {

struct InputFile {
  std::string key;  // "/" + path relative to the folder, forward slashes
  std::string bytes;
};

struct PackedTable {
  std::vector<std::string> slot_keys;  // "" marks an empty slot; real keys start with "/"
  std::vector<std::uint32_t> slot_bodies;
  std::vector<std::uint32_t> displacements;
  std::vector<app_lib::assets::AssetBody> bodies;
  std::string blob;
  std::uint32_t key_count = 0;
};

struct PackOptions {
  int quality = 11;
  unsigned threads = 0;             // 0: one per core
  std::filesystem::path cache_dir;  // compressed bodies kept between runs; empty: none
};

std::vector<InputFile> read_tree(const std::filesystem::path& dir);
PackedTable pack(const std::vector<InputFile>& files, const PackOptions& options);

// Fingerprint of the input, to skip a rebuild when nothing changed.
std::string fingerprint(const std::vector<InputFile>& files);

// C++ source of the table, referring to the blob by the symbol names of the
// assembler stub.
std::string generate_table_source(const PackedTable& table);
std::string generate_blob_stub(const std::filesystem::path& blob_path);

// A live view over a packed table, for tests and benchmarks that build tables
// in memory.
class TableView {
 public:
  explicit TableView(const PackedTable& table);
  app_lib::assets::AssetTable table() const { return app_lib::assets::AssetTable(data_); }

 private:
  std::vector<app_lib::assets::AssetSlot> slots_;
  app_lib::assets::AssetTableData data_{};
};

}  // namespace asset_pack
