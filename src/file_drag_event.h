// The page's events for a drag of files over window `main`.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "shell/shell.h"

namespace app_lib {

// "window:drag-enter|drag-over|drag-drop" with {paths, position{x, y}};
// "window:drag-leave" with null.
std::pair<std::string, nlohmann::json> file_drag_event(const shell::FileDrag& drag);

}  // namespace app_lib
