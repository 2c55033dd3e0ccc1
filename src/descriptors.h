// Descriptors the host's libraries open without close-on-exec would reach
// every program the host starts, and the host itself after a restart.
#pragma once

namespace app_lib {

// Marks every open descriptor above standard error close-on-exec.
void mark_descriptors_close_on_exec();

}  // namespace app_lib
