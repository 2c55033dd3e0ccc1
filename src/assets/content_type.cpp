/*
 * Picks a content type from a file's leading bytes, then from its extension, and falls back on
 * text/html. content_type cuts the extension off the path, lets sniff compare signatures, and
 * searches the extension table when no signature fits. Both tables are scanned from the top and
 * the first match wins. The returned views point at string literals, so they stay valid after the
 * path and bytes are gone.
 */
#include "assets/content_type.h"

#include <array>
#include <cstring>
#include <optional>

namespace app_lib::assets {
namespace {

struct Signature {
  std::size_t offset;
  // The view carries its own length because some signatures contain zero bytes. Made from a plain
  // literal, the icon signature would end at its first byte and be empty, and an empty signature
  // matches any file.
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats recognised by their first bytes. Text formats have no
// reliable signature, so they are left to the extension.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{4, "ftypisom"sv, "video/mp4"},
    Signature{4, "ftypmp4"sv, "video/mp4"},
};

bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  // The length test runs first, so memcmp stays inside the file and a short or empty file just
  // doesn't match. "ftypisom" at offset 4 needs at least 12 bytes.
  return bytes.size() >= offset + magic.size() && std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

std::optional<std::string_view> sniff(std::span<const std::uint8_t> bytes) {
  // RIFF containers carry their real kind at byte 8.
  if (has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP")) return "image/webp";
  // Embedded OpenType: the magic number "LP" sits at byte 34.
  if (bytes.size() >= 36 && has_at(bytes, 34, "LP") && (bytes[8] == 0x01 || bytes[8] == 0x02)) {
    return "application/vnd.ms-fontobject";
  }
  for (const Signature& s : kSignatures) {
    if (has_at(bytes, s.offset, s.magic)) return s.type;
  }
  return std::nullopt;
}

// Extensions are stored in lower case without the dot and compared exactly, so "JS" does not match
// "js".
struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensions{
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
    ExtensionType{"bin", "application/octet-stream"},
};

std::string_view last_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  // Only the last path component is searched, so a dot in a directory name is ignored:
  // "/v1.2/readme" has no extension, and "/app.min.js" gives "js".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

std::string_view content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string_view extension = last_extension(path);
  // An SVG is text and goes by its name alone. For other names the bytes win: a PNG stored as
  // "logo.txt" is still image/png.
  if (extension != "svg") {
    if (auto sniffed = sniff(bytes)) return *sniffed;
  }
  for (const ExtensionType& e : kExtensions) {
    if (e.extension == extension) return e.type;
  }
  // Paths without a known extension, such as "/about", end here when no signature matched.
  return "text/html";
}

}  // namespace app_lib::assets
