#include "shell/media_permission.h"

#include "shell/own_origin.h"

namespace app_lib::shell {

bool allow_media_capture(const MediaRequest& request, std::string_view asset_scheme,
                         const std::vector<std::string>& own_origins) {
  if (request.view != "main" || !request.audio || request.video || request.display) return false;
  // The dev server is an own origin too, but only the packed page gets a device.
  const std::string scheme = std::string(asset_scheme) + "://";
  if (asset_scheme.empty() || !request.page_uri.starts_with(scheme)) return false;
  return on_own_origin(request.page_uri, own_origins);
}

}  // namespace app_lib::shell
