// Where window `main`'s downloads are saved: the user's Downloads folder,
// under the suggested name made safe, never over an existing file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>

#include "result.h"
#include "shell/shell.h"

namespace app_lib {

// The last path part without control characters or leading dots, at most
// 200 bytes (never cutting a character); "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// Creates an empty file for the download, so no other download takes the
// same name meanwhile: "name.ext", else "name (1).ext", "name (2).ext"...
Result<std::string> reserve_download_path(const std::string& dir, std::string_view suggested);

// "download:finished" {name, path} or "download:failed" {name, message}.
std::pair<std::string, nlohmann::json> download_event(const shell::DownloadReport& report);

}  // namespace app_lib
