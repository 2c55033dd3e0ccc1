#include "asset_pack/packer.h"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "assets/asset_hash.h"

namespace asset_pack {
namespace fs = std::filesystem;
using app_lib::assets::asset_bucket;
using app_lib::assets::asset_hash;
using app_lib::assets::asset_slot;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string content_id(const std::string& bytes, int quality) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx%016llx-%zx-q%d", static_cast<unsigned long long>(asset_hash(bytes, 1)),
                static_cast<unsigned long long>(asset_hash(bytes, 2)), bytes.size(), quality);
  return buf;
}

std::string compress(const std::string& bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string compress_cached(const std::string& bytes, const PackOptions& options) {
  if (options.cache_dir.empty()) return compress(bytes, options.quality);
  const fs::path cached = options.cache_dir / content_id(bytes, options.quality);
  if (fs::exists(cached)) return read_file(cached);
  std::string body = compress(bytes, options.quality);
  const fs::path tmp =
      cached.string() + ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  fs::rename(tmp, cached);
  return body;
}

void build_perfect_hash(const std::vector<std::string>& keys, PackedTable& table) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const std::uint32_t bucket_count = std::max<std::uint32_t>(1, (n + 3) / 4);
  const std::uint32_t slot_count = std::max<std::uint32_t>(1, n + n / 4 + 1);

  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  std::vector<std::uint64_t> hashes(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes[i] = asset_hash(keys[i]);
    buckets[asset_bucket(hashes[i], bucket_count)].push_back(i);
  }
  std::vector<std::uint32_t> order(bucket_count);
  for (std::uint32_t b = 0; b < bucket_count; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<std::int64_t> slot_of_key(n, -1);
  std::vector<bool> taken(slot_count, false);
  table.displacements.assign(bucket_count, 0);
  for (std::uint32_t b : order) {
    if (buckets[b].empty()) continue;
    bool placed = false;
    for (std::uint32_t d = 1; d < 50'000'000 && !placed; ++d) {
      std::vector<std::uint32_t> slots;
      bool ok = true;
      for (std::uint32_t k : buckets[b]) {
        const std::uint32_t s = asset_slot(hashes[k], d, slot_count);
        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
          ok = false;
          break;
        }
        slots.push_back(s);
      }
      if (!ok) continue;
      for (std::size_t j = 0; j < slots.size(); ++j) {
        taken[slots[j]] = true;
        slot_of_key[buckets[b][j]] = slots[j];
      }
      table.displacements[b] = d;
      placed = true;
    }
    if (!placed) throw std::runtime_error("no perfect hash found");
  }
  table.slot_keys.assign(slot_count, std::string{});
  table.slot_bodies.assign(slot_count, 0);
  for (std::uint32_t i = 0; i < n; ++i) table.slot_keys[static_cast<std::size_t>(slot_of_key[i])] = keys[i];
}

}  // namespace

std::vector<InputFile> read_tree(const fs::path& dir) {
  std::vector<InputFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), dir).generic_string();
    files.push_back({std::move(key), read_file(entry.path())});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return files;
}

std::string fingerprint(const std::vector<InputFile>& files) {
  std::string all;
  for (const auto& f : files) {
    all += f.key;
    all += '\0';
    all += content_id(f.bytes, 0);
    all += '\n';
  }
  return content_id(all, 0);
}

PackedTable pack(const std::vector<InputFile>& files, const PackOptions& options) {
  PackedTable table;
  // One body per distinct content, in first-seen order.
  std::unordered_map<std::string_view, std::uint32_t> body_of_content;
  std::vector<const std::string*> unique;
  std::vector<std::uint32_t> body_of_file;
  std::vector<std::string> keys;
  for (const auto& f : files) {
    auto [it, inserted] = body_of_content.emplace(f.bytes, static_cast<std::uint32_t>(unique.size()));
    if (inserted) unique.push_back(&f.bytes);
    body_of_file.push_back(it->second);
    keys.push_back(f.key);
  }

  if (!options.cache_dir.empty()) fs::create_directories(options.cache_dir);
  std::vector<std::string> compressed(unique.size());
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      try {
        for (std::size_t i; (i = next++) < unique.size();) compressed[i] = compress_cached(*unique[i], options);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        failure = std::current_exception();
      }
    });
  }
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);

  for (std::size_t i = 0; i < compressed.size(); ++i) {
    // Keep bodies 8-byte aligned in the blob.
    while (table.blob.size() % 8) table.blob.push_back('\0');
    table.bodies.push_back({table.blob.size(), compressed[i].size(), unique[i]->size()});
    table.blob += compressed[i];
  }

  build_perfect_hash(keys, table);
  std::unordered_map<std::string_view, std::uint32_t> body_of_key;
  for (std::size_t i = 0; i < keys.size(); ++i) body_of_key[keys[i]] = body_of_file[i];
  for (std::size_t s = 0; s < table.slot_keys.size(); ++s) {
    if (!table.slot_keys[s].empty()) table.slot_bodies[s] = body_of_key[table.slot_keys[s]];
  }
  table.key_count = static_cast<std::uint32_t>(keys.size());
  return table;
}

namespace {

void append_c_string(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
        c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += '"';
}

}  // namespace

std::string generate_table_source(const PackedTable& table) {
  std::string out;
  out += "// Generated by asset_pack from the web build; do not edit.\n";
  out += "#include \"assets/asset_table.h\"\n\n";
  out += "extern \"C\" const std::uint8_t vask_asset_blob[];\n\n";
  out += "namespace app_lib::assets {\nnamespace {\n\n";
  out += "constexpr AssetSlot kSlots[] = {\n";
  for (std::size_t s = 0; s < table.slot_keys.size(); ++s) {
    const auto& key = table.slot_keys[s];
    if (key.empty()) {
      out += "    {nullptr, 0, 0},\n";
    } else {
      out += "    {";
      append_c_string(out, key);
      out += ", " + std::to_string(key.size()) + ", " + std::to_string(table.slot_bodies[s]) + "},\n";
    }
  }
  out += "};\n\nconstexpr std::uint32_t kDisplacements[] = {";
  for (std::size_t i = 0; i < table.displacements.size(); ++i) {
    if (i % 16 == 0) out += "\n    ";
    out += std::to_string(table.displacements[i]) + ",";
  }
  out += "\n};\n\nconstexpr AssetBody kBodies[] = {\n";
  for (const auto& b : table.bodies) {
    out += "    {" + std::to_string(b.offset) + "u, " + std::to_string(b.length) + "u, " +
           std::to_string(b.raw_length) + "u},\n";
  }
  if (table.bodies.empty()) out += "    {0u, 0u, 0u},\n";
  out += "};\n\n}  // namespace\n\n";
  out += "const AssetTable& embedded_assets() {\n";
  out += "  static const AssetTable table(AssetTableData{kSlots, " + std::to_string(table.slot_keys.size()) +
         ", kDisplacements, " + std::to_string(table.displacements.size()) + ", kBodies, " +
         std::to_string(table.bodies.size()) + ", vask_asset_blob, " + std::to_string(table.blob.size()) + "u, " +
         std::to_string(table.key_count) + "});\n";
  out += "  return table;\n}\n\n}  // namespace app_lib::assets\n";
  return out;
}

std::string generate_blob_stub(const fs::path& blob_path) {
  std::string out;
  out += "/* Generated by asset_pack; links the compressed bodies in one piece. */\n";
  out += "  .section .rodata.vask_assets,\"a\"\n  .balign 16\n  .global vask_asset_blob\n";
  out += "vask_asset_blob:\n  .incbin \"" + blob_path.string() + "\"\n  .byte 0\n";
  out += "  .section .note.GNU-stack,\"\",@progbits\n";
  return out;
}

TableView::TableView(const PackedTable& table) {
  for (std::size_t s = 0; s < table.slot_keys.size(); ++s) {
    const auto& key = table.slot_keys[s];
    slots_.push_back(
        {key.empty() ? nullptr : key.c_str(), static_cast<std::uint32_t>(key.size()), table.slot_bodies[s]});
  }
  data_ = {slots_.data(),
           static_cast<std::uint32_t>(slots_.size()),
           table.displacements.data(),
           static_cast<std::uint32_t>(table.displacements.size()),
           table.bodies.data(),
           static_cast<std::uint32_t>(table.bodies.size()),
           reinterpret_cast<const std::uint8_t*>(table.blob.data()),
           table.blob.size(),
           table.key_count};
}

}  // namespace asset_pack
