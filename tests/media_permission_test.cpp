/*
 * Runs allow_media_capture over a table of requests, each naming a view, the page it shows and the
 * kinds of capture it asks for. One row is granted: the main view, on the app's own asset page,
 * asking for audio alone. The other rows differ from it in the view, the page or the capture
 * flags.
 */
#include "shell/media_permission.h"

#include <gtest/gtest.h>

namespace app_lib::shell {
namespace {

TEST(MediaPermission, OnlyTheMicrophoneOfTheOwnPageInMain) {
  const std::vector<std::string> origins{"vask-app://app", "http://localhost:5174"};
  const struct {
    const char* what;
    MediaRequest request;
    bool allowed;
  } cases[] = {
      {"audio for main's page", {"main", "vask-app://app/index.html#/chat", true, false, false}, true},
      {"audio and camera", {"main", "vask-app://app/index.html", true, true, false}, false},
      {"camera only", {"main", "vask-app://app/index.html", false, true, false}, false},
      {"screen capture", {"main", "vask-app://app/index.html", false, false, true}, false},
      {"screen capture with audio", {"main", "vask-app://app/index.html", true, false, true}, false},
      {"nothing asked", {"main", "vask-app://app/index.html", false, false, false}, false},
      {"an agent view", {"agent-browser-0", "vask-app://app/index.html", true, false, false}, false},
      {"an agent view on a web page", {"agent-browser-3", "https://example.test/", true, false, false}, false},
      {"the input shield", {"ab-input-shield", "vask-app://app/", true, false, false}, false},
      {"main showing another page", {"main", "https://example.test/", true, false, false}, false},
      {"a look-alike origin", {"main", "vask-app://app.evil/", true, false, false}, false},
      {"the dev server, an own origin but not the asset scheme",
       {"main", "http://localhost:5174/", true, false, false},
       false},
      {"no address yet", {"main", "", true, false, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(allow_media_capture(c.request, "vask-app", origins), c.allowed) << c.what;
}

TEST(MediaPermission, WithoutAnAssetSchemeNothingIsAllowed) {
  EXPECT_FALSE(allow_media_capture({"main", "vask-app://app/", true, false, false}, "", {"vask-app://app"}));
}

}  // namespace
}  // namespace app_lib::shell
