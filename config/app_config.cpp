/*
 * Fills one AppConfig from literals and the build's constants, then checks some of the build's
 * values. parse_semver splits the version text and hands each part to parse_number. The first
 * failed check returns its error in place of the configuration, so a caller gets no partly checked
 * one. page_url then picks a window's address from the finished result.
 */
#include "config/app_config.h"

#include <charconv>

#include "build_settings.h"

namespace app_lib::config {
namespace {

Result<int> parse_number(std::string_view part) {
  // "0" passes but "01" does not, so a number has a single spelling.
  if (part.empty() || (part.size() > 1 && part.front() == '0')) return fail("bad number");
  // from_chars would accept a leading minus sign, so anything but digits is refused first.
  for (char c : part) {
    if (c < '0' || c > '9') return fail("bad number");
  }
  int value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // With only digits left, this catches a value too large for int.
  if (ec != std::errc{} || end != part.data() + part.size()) return fail("bad number");
  return value;
}

bool looks_like_address(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  return !rest.empty() && rest.front() != '/';
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? text.find('.', start) : text.size();
    if (dot == std::string_view::npos) return fail("not a semantic version: " + std::string(text));
    auto n = parse_number(text.substr(start, dot - start));
    if (!n) return fail("not a semantic version: " + std::string(text));
    *parts[i] = *n;
    start = dot + 1;
  }
  return v;
}

Result<AppConfig> build_app_config() {
  AppConfig c;
  c.product_name = "Vask";
  c.version = vask::build::app_version;
  c.host_version = "0.5.65";
  c.identifier = "app.vask.desktop";
  c.package_name = "vask-desktop";
  c.package_authors = "VASK";
  c.package_description = "VASK Desktop \u2014 AI-powered business operating system";

  c.windows.push_back(WindowConfig{
      .label = "main",
      .create_at_start = true,
      .page = "index.html",
      .title = "Vask",
      .width = 540,
      .height = 700,
      .min_width = 400,
      .min_height = 500,
      .centered = true,
      .resizable = true,
      .file_drop = true,
      .background = "#050507",
  });
  c.development = vask::build::development;
  c.dev_url = vask::build::dev_url;
  c.web_dist = "../dist-desktop";
  c.asset_scheme = "vask-app";
  c.asset_origin = "vask-app://app";

  c.deep_link_schemes = {"vask"};
  c.shell_open = true;
  // Mail, phone and web addresses, and Cursor's MCP install link by its exact
  // prefix (the page's own check allows the same one); no other scheme.
  c.shell_open_pattern =
      R"(^(((mailto:\w+)|(tel:\w+)|(https?://\w+)).+|cursor://anysphere\.cursor-deeplink/mcp/install\?[A-Za-z0-9._~%&=+-]+$))";
  c.updater.endpoints = {vask::build::updater_endpoint};
  c.updater.pubkey = vask::build::updater_pubkey;
  c.card_script_url = vask::build::card_script_url;
  if (!c.card_script_url.starts_with("https://")) return fail("the card script address must be https");

  auto version = parse_semver(c.version);
  if (!version) return fail(version.error());
  c.parsed_version = *version;
  // Checked whether or not this is a development build, so a release needs a well-formed address
  // here too.
  if (!looks_like_address(c.dev_url)) return fail("development server address does not parse: " + c.dev_url);
  if (c.updater.pubkey.empty()) return fail("the updater public key is not set");
  return c;
}

std::string page_url(const AppConfig& config, const WindowConfig& window) {
  if (config.development) return config.dev_url;
  return config.asset_origin + "/" + window.page;
}

}  // namespace app_lib::config
