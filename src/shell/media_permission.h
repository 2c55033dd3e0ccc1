// Which requests for capture devices a web view's page may have granted.
// Only the program's own page in window `main`, loaded from the asset
// scheme, gets the microphone; cameras, screen capture and every other view
// (the agent browser's pages above all) are refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_lib::shell {

struct MediaRequest {
  std::string_view view;      // label of the web view asking
  std::string_view page_uri;  // the address its top frame shows
  bool audio = false;
  bool video = false;
  bool display = false;  // screen or window capture
};

bool allow_media_capture(const MediaRequest& request, std::string_view asset_scheme,
                         const std::vector<std::string>& own_origins);

}  // namespace app_lib::shell
