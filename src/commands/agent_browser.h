// The agent browser: child web views of window `main` that the page opens,
// places, shields from the user's input and runs script in. The window
// shell's set of child views, keyed by label, is the only registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.h"
#include "result.h"

namespace app_lib::shell {
class App;
}

namespace app_lib::commands::agent_browser {

inline constexpr std::size_t kTabLimit = 6;
inline constexpr std::string_view kShieldLabel = "ab-input-shield";
inline constexpr std::string_view kResultEvent = "agent-browser:result";

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// "agent-browser-" + tab; an absent or empty tab is "0".
std::string label_for(const std::optional<std::string>& tab);
bool is_agent_label(std::string_view label);

// The address to load, or "invalid url: ..." for anything but an absolute
// http, https, data or about:blank address.
Result<std::string> check_url(std::string_view url);
// Whether a view of the agent browser may load this address at all.
bool navigation_allowed(std::string_view uri);

// Query and fragment hidden: agent addresses carry tokens there.
std::string redact_url(std::string_view url);
// Shortest text that reads back to the same value, no exponent, no ".0".
std::string format_number(double value);
// The size floor and the zoom of window `main`'s page applied.
Rect placed(Rect bounds, double zoom);
// The re-use path's navigation: the address as a JSON string literal.
std::string navigation_script(std::string_view url);
// The shield's page: a data address whose document swallows all input.
std::string_view shield_page_url();

// Main thread: closes every agent view and the shield, ignoring failures.
void close_all_views(shell::App& app);

// The twelve commands, all tasks that hop to the main thread.
std::vector<CommandDef> command_defs();

}  // namespace app_lib::commands::agent_browser
