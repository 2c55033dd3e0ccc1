// asset_pack DIST OUT [QUALITY]: packs the web build in DIST into
// OUT/asset_table.cpp, OUT/asset_blob.S and OUT/asset_blob.bin, at Brotli
// QUALITY (0 to 11, 11 when not given).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asset_pack/packer.h"

namespace fs = std::filesystem;

namespace {

// A missing file reads the same as an empty one, so callers that care must ask for existence
// themselves.
std::string read_or_empty(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  if (in) ss << in.rdbuf();
  return ss.str();
}

// Rewrites a file only when its content changes, so the build does not relink
// for an unchanged web build.
void write_if_changed(const fs::path& p, const std::string& content) {
  // Without the existence check, empty content would equal a missing file and the file would never
  // be created.
  if (fs::exists(p) && read_or_empty(p) == content) return;
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  // The inner scope has closed the stream by now. The rename then replaces the old file in one
  // step, so a failed write leaves it as it was.
  fs::rename(tmp, p);
}

bool parse_quality(const char* text, int& quality) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Refuses empty text and trailing characters such as "5x"; quality is left untouched on failure.
  if (*text == '\0' || *end != '\0' || value < 0 || value > 11) return false;
  quality = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  asset_pack::PackOptions options;
  if (!(argc == 3 || (argc == 4 && parse_quality(argv[3], options.quality)))) {
    std::fprintf(stderr, "usage: asset_pack DIST OUT [QUALITY]\n");
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path out = argv[2];
  try {
    if (!fs::is_regular_file(dist / "index.html")) {
      std::fprintf(stderr, "asset_pack: %s has no index.html; run the web build first (npm --prefix web run build)\n",
                   dist.string().c_str());
      return 1;
    }
    fs::create_directories(out);
    const auto files = asset_pack::read_tree(dist);
    // The same files packed at another quality are another output.
    const std::string print = asset_pack::fingerprint(files) + "-q" + std::to_string(options.quality);
    const fs::path print_file = out / "fingerprint";
    // A matching fingerprint does not prove that the outputs are still there, so each is checked
    // before the work is skipped.
    if (read_or_empty(print_file) == print && fs::exists(out / "asset_table.cpp") &&
        fs::exists(out / "asset_blob.bin") && fs::exists(out / "asset_blob.S")) {
      return 0;
    }

    // Entries are named by content and quality, so after a small change only the new contents are
    // compressed.
    options.cache_dir = out / "brotli-cache";
    const auto table = asset_pack::pack(files, options);

    std::size_t raw = 0;
    for (const auto& f : files) raw += f.bytes.size();
    write_if_changed(out / "asset_blob.bin", table.blob);
    write_if_changed(out / "asset_table.cpp", asset_pack::generate_table_source(table));
    // The path ends up in an .incbin line, and an absolute one does not depend on the assembler's
    // working directory.
    write_if_changed(out / "asset_blob.S", asset_pack::generate_blob_stub(fs::absolute(out / "asset_blob.bin")));
    // Written last: if an earlier step throws, the old fingerprint stays and the next run packs
    // again.
    write_if_changed(print_file, print);
    std::printf("asset_pack: %u keys, %zu bodies, %zu bytes raw, %zu bytes packed\n", table.key_count,
                table.bodies.size(), raw, table.blob.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset_pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
