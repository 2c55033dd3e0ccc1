// The settings compiled into the program. Nothing here is read from a file at
// run time, and nothing changes while the program runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace app_lib::config {

struct SemVer {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend auto operator<=>(const SemVer&, const SemVer&) = default;
};

Result<SemVer> parse_semver(std::string_view text);

struct WindowConfig {
  std::string label;
  bool create_at_start;
  std::string page;  // an asset key of the page, or an address in development builds
  std::string title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool centered;
  bool resizable;
  bool file_drop;
  // Painted by the window and its view before the page has drawn anything;
  // the start page's splash colour, so the first frames match it.
  std::string background;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the minisign public key file
};

struct AppConfig {
  std::string product_name;
  std::string version;  // the application version the updater compares
  SemVer parsed_version;
  std::string host_version;  // the host's own component version
  std::string identifier;
  std::string package_name;
  std::string package_authors;
  std::string package_description;

  std::vector<WindowConfig> windows;
  bool development;
  std::string dev_url;
  std::string web_dist;  // "../dist-desktop" relative to the host, packed at build time

  std::string asset_scheme;  // custom scheme of the embedded assets
  std::string asset_origin;  // scheme://host the page is served from

  std::vector<std::string> deep_link_schemes;
  bool shell_open;
  std::string shell_open_pattern;
  UpdaterConfig updater;
  std::string card_script_url;  // Stripe.js, fixed per build; never a server value
};

// Builds and checks the configuration; a value that fails its check is a
// build mistake and stops the program before any window opens.
Result<AppConfig> build_app_config();

// The start page's address in window `main`.
std::string page_url(const AppConfig& config, const WindowConfig& window);

}  // namespace app_lib::config
