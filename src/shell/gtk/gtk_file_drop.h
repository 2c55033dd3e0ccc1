// Drags of files from other programs onto window `main`'s web view become
// FileDrag reports; WebKit never sees them, so it cannot navigate the page to
// a dropped file. Drags that start inside the page stay WebKit's.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/shell.h"

namespace app_lib::shell {

// Lives as long as the view (freed with it).
void watch_file_drops(WebKitWebView* view, std::function<void(const FileDrag&)> report);

}  // namespace app_lib::shell
