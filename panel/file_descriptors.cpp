#include "panel/file_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>

namespace panel {

std::string DescriptorShortage() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  // New descriptors take the lowest free numbers below the limit; count those.
  int free = 0;
  for (rlim_t fd = 0; fd < limit.rlim_cur && free < kDescriptorsNeeded; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++free;
  }
  if (free >= kDescriptorsNeeded) return {};
  return "too few file descriptors: the limit of open files (ulimit -n) is " +
         std::to_string(limit.rlim_cur) + " and " + std::to_string(free) +
         " of them are free, where the panel needs " + std::to_string(kDescriptorsNeeded) +
         ". Raise the limit, for example with ulimit -n 1024.";
}

}  // namespace panel
