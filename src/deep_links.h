// Addresses of the program's own scheme handed over on the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_lib {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// True for a well-formed address of the given scheme ("vask:..."); anything
// else on a command line is never passed to the page.
bool is_deep_link(std::string_view arg, std::string_view scheme);

// The deep links among a launch's arguments (the program name excluded).
std::vector<std::string> deep_links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

}  // namespace app_lib
