// WebKit downloads of window `main` (a link with a download name, a saved
// blob) are written into the user's Downloads folder under a name the host
// chose, never over an existing file, and reported when they end. Downloads
// started by any other view are cancelled.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/shell.h"

namespace app_lib::shell {

struct DownloadHooks {
  std::function<WebKitWebView*()> main_view;
  std::function<Result<std::string>(const std::string& dir, const std::string& suggested)> reserve;
  std::function<void(const DownloadReport&)> report;
};

void watch_downloads(WebKitWebContext* context, DownloadHooks hooks);

}  // namespace app_lib::shell
