#include "fileio/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace fileio {

ssize_t SystemWrite(int fd, const void* data, std::size_t size) {
  const ssize_t n = ::write(fd, data, size);
  return n >= 0 ? n : -errno;
}

Written WriteAll(int fd, std::string_view bytes, const WriteCall& write) {
  Written written;
  while (written.bytes < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written.bytes, bytes.size() - written.bytes);
    if (n == -EINTR) continue;
    if (n <= 0) {
      written.error = n < 0 ? static_cast<int>(-n) : EIO;
      return written;
    }
    written.bytes += static_cast<std::size_t>(n);
  }
  return written;
}

}  // namespace fileio
