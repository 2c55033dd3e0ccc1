/*
 * Lists this process's open descriptors through /proc and adds the close-on-exec flag where it is
 * lacking, collecting the numbers first and changing flags only once the listing is closed.
 */
#include "descriptors.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <vector>

namespace app_lib {

void mark_descriptors_close_on_exec() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  std::vector<int> fds;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // The entries "." and ".." do not parse as numbers and drop out here, as does the descriptor
    // this listing itself uses.
    if (end != entry->d_name && *end == '\0' && fd > 2 && fd != dirfd(dir)) fds.push_back(static_cast<int>(fd));
  }
  closedir(dir);
  for (int fd : fds) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace app_lib
