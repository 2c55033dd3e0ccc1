// The build's settings, fixed at build time (never read at run time). Their
// values come from one generated file linked into each program.
#pragma once

namespace vask::build {
extern const char* const app_version;  // what the updater compares
extern const bool development;
extern const char* const dev_url;
extern const char* const updater_endpoint;
extern const char* const updater_pubkey;
extern const char* const voice_call_url;     // the realtime voice service's call address
extern const char* const voice_ice_servers;  // comma-separated STUN addresses
// The voice test build only: microphone and speaker from its test files.
extern const bool voice_test_media;
extern const char* const card_script_url;  // Stripe.js, which the page loads for card entry
}  // namespace vask::build
