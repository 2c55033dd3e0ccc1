/*
 * Maps a drag phase to an event name and JSON payload; a leave returns early with null, so its
 * paths and position are not read.
 */
#include "file_drag_event.h"

namespace app_lib {

std::pair<std::string, nlohmann::json> file_drag_event(const shell::FileDrag& drag) {
  using Phase = shell::FileDrag::Phase;
  // The starting value is the name the Leave case returns unchanged.
  const char* name = "window:drag-leave";
  switch (drag.phase) {
    case Phase::Enter:
      name = "window:drag-enter";
      break;
    case Phase::Over:
      name = "window:drag-over";
      break;
    case Phase::Drop:
      name = "window:drag-drop";
      break;
    case Phase::Leave:
      return {name, nullptr};
  }
  nlohmann::json payload = {{"paths", drag.paths}, {"position", {{"x", drag.position.x}, {"y", drag.position.y}}}};
  return {name, std::move(payload)};
}

}  // namespace app_lib
