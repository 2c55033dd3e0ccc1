// System information for the page: what machine and host it runs on, and
// whether the program runs from a disk image. Nothing here fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app_lib::commands::system {

struct SystemInfo {
  std::string os;
  std::string arch;
  std::string version;   // the host's own component version
  std::string hostname;  // empty when the system gives none
  std::string home_dir;  // empty when it cannot be determined
  std::optional<std::string> desktop_dir;
  std::optional<std::string> documents_dir;
  std::optional<std::string> downloads_dir;

  friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};

// For any nlohmann::basic_json; nlohmann::ordered_json keeps the field order.
template <class Json>
void to_json(Json& json, const SystemInfo& info) {
  auto text_or_null = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  json = Json::object();
  json["os"] = info.os;
  json["arch"] = info.arch;
  json["version"] = info.version;
  json["hostname"] = info.hostname;
  json["home_dir"] = info.home_dir;
  json["desktop_dir"] = text_or_null(info.desktop_dir);
  json["documents_dir"] = text_or_null(info.documents_dir);
  json["downloads_dir"] = text_or_null(info.downloads_dir);
}

// host_version as the compiled configuration holds it.
SystemInfo get_system_info(std::string_view host_version);
SystemInfo get_system_info();

// Started from a mounted volume such as the disk image, or from the read-only
// copy macOS makes of a program opened from a quarantined place.
bool running_from_dmg(std::string_view executable_path);
// The same for the running executable; false when its path is unknown.
bool running_from_dmg();

}  // namespace app_lib::commands::system
