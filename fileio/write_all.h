#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace fileio {

// write(2): the number of bytes written, or -errno. Tests stand in for it to
// fill a disk or break a write.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// write(2) itself, as a WriteCall.
ssize_t SystemWrite(int fd, const void* data, std::size_t size);

// How far WriteAll got.
struct Written {
  std::size_t bytes = 0;  // how many of the bytes, from the first on, reached the file
  int error = 0;          // errno of the failed write (EIO if it wrote nothing); 0 if none
};

// Writes all of bytes to fd, through short writes and interruptions, and stops
// at the first write that fails.
Written WriteAll(int fd, std::string_view bytes, const WriteCall& write = SystemWrite);

}  // namespace fileio
