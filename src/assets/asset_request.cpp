#include "assets/asset_request.h"

#include <array>

#include "assets/content_type.h"
#include "commands/utf8.h"

namespace app_lib::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_font(std::string_view type) { return type.starts_with("font/") || type == "application/vnd.ms-fontobject"; }

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(path[i]);
  }
  return commands::utf8::to_text_lossy(bytes);
}

Result<AssetResponse> resolve_asset_request(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const std::array<std::string, 4> tries{path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : tries) {
    std::string key = "/" + candidate;
    auto bytes = table.lookup(key);
    if (!bytes) continue;
    // Typed by what is served, so a fallback to the start page is HTML even
    // when the request named a script or a style sheet.
    std::string type{content_type(candidate, *bytes)};
    AssetResponse answer{std::move(key), std::move(type), std::move(*bytes), {}};
    if (answer.content_type == "text/html")
      answer.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
    // Fonts are always fetched with CORS; an extension frame has no origin of
    // its own, and the icon fonts are public bytes.
    if (is_font(answer.content_type)) answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return answer;
  }
  return fail("asset not found: " + std::string(request_path));
}

}  // namespace app_lib::assets
