// The voice bridge's commands: the host's WebRTC peers as window `main`'s page
// sees them, with their limits, and their events posted to the page in order.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dispatcher.h"
#include "result.h"
#include "voice_rtc/rtc.h"

namespace app_lib::commands::voice_rtc {

inline constexpr std::size_t kPeerLimit = 2;
inline constexpr std::size_t kIceServerLimit = 4;
inline constexpr std::size_t kLabelLimit = 64;
inline constexpr std::size_t kSdpLimit = 64 * 1024;
inline constexpr std::size_t kMessageLimit = 64 * 1024;
inline constexpr int kGatherMs = 3000;
inline constexpr std::size_t kToneLimit = 256;

// What the page may be told and where the media go: compiled settings, never
// anything the workspace sends.
struct Settings {
  std::string call_url;                  // https only; empty when the compiled one is not
  std::vector<std::string> ice_servers;  // stun only
  ::app_lib::voice_rtc::Capture capture;
  ::app_lib::voice_rtc::Playback playback;
  std::vector<std::string> local_addresses;  // where ICE gathers; empty for every interface
};

// The compiled call address and STUN list, checked by the page's own rules:
// anything but https leaves the address empty, anything but stun is dropped.
Settings settings_from(const std::string& call_url, const std::string& ice_servers);

// The "stun:host[:port]" addresses of `rtc_peer_create`'s list of {urls}.
Result<std::vector<std::string>> check_ice_servers(const nlohmann::json& servers);
Status check_label(const std::string& label);
// Telephone-event tones and their timing as a DTMF sender takes them: tones
// from "0123456789ABCD#*," (upper case), a duration of 40 to 6000 ms and a gap
// of 30 to 6000 ms.
Status check_dtmf(const std::string& tones, std::int64_t duration_ms, std::int64_t gap_ms);
// A description of the expected type, within the size limit, that parses.
Status check_sdp(const std::string& type, const char* expected, const std::string& sdp);

// The page's event for one backend event.
std::pair<std::string, nlohmann::json> event_payload(const ::app_lib::voice_rtc::Event& event);

// Before the first command. `post` queues work on the main loop (the
// application's own when empty).
void configure(Settings settings, std::function<void(std::function<void()>)> post = nullptr);

// Every peer closed and the microphone freed: window `main` loads anew.
void close_all();

std::vector<CommandDef> command_defs();

}  // namespace app_lib::commands::voice_rtc
