/*
 * Picks well-formed scheme addresses out of the launch arguments, keeping their order.
 */
#include "deep_links.h"

#include <cctype>

namespace app_lib {

bool is_deep_link(std::string_view arg, std::string_view scheme) {
  // At least one character must follow the colon: "vask:" fails, "vask:a" passes. This also keeps
  // the indexing below in range.
  if (arg.size() <= scheme.size() + 1 || arg.size() > 8192) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // Only the argument is lowered, so the scheme must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(arg[i])) != scheme[i]) return false;
  }
  if (arg[scheme.size()] != ':') return false;
  // Printable ASCII only: a real address is percent-encoded.
  for (unsigned char c : arg) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

std::vector<std::string> deep_links_in(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    for (const auto& scheme : schemes) {
      if (is_deep_link(args[i], scheme)) {
        links.push_back(args[i]);
        break;
      }
    }
  }
  return links;
}

}  // namespace app_lib
