// The build's settings, fixed at build time (never read at run time). Their
// values come from one generated file linked into each program.
#pragma once

namespace vask::build {
extern const char* const app_version;  // what the updater compares
extern const bool development;
extern const char* const dev_url;
extern const char* const updater_endpoint;
extern const char* const updater_pubkey;
}  // namespace vask::build
