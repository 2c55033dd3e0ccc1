/*
 * Passes the process arguments to app_lib::run and returns its exit code.
 */
#include "lib.h"

namespace vask_desktop {
int main(int argc, char** argv) { return app_lib::run(argc, argv); }
}  // namespace vask_desktop

int main(int argc, char** argv) { return vask_desktop::main(argc, argv); }
