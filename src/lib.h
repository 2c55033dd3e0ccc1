// Start-up and application wiring of the host.
#pragma once

#include <string>
#include <vector>

namespace app_lib {

// Runs the program until the event loop ends; returns the exit code.
int run(int argc, char** argv);

// The services in the order they are registered, for checks of the wiring.
std::vector<std::string> registered_service_names();

// The automation flag counts only when the WebKit driver started us: it sets
// WEBKIT_INSPECTOR_SERVER for the program it launches.
bool automation_requested(int argc, char** argv, const char* inspector_server);

// The application id of a driven instance: one per driver, named after the
// driver's inspector port.
std::string automation_identifier(const std::string& identifier, const char* inspector_server);

}  // namespace app_lib
