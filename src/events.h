// Native events: a name such as "shell:stdout" and a JSON payload, delivered
// to every listener of window `main`'s page.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace app_lib {

// Callable from any thread. Off the main thread it blocks until the page side
// has taken the event, which is how a reader of unbounded output is held back
// instead of buffering without limit.
using EventSink = std::function<void(const std::string& event, nlohmann::json payload)>;

}  // namespace app_lib
