#include "replay/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "replay/replay_error.h"

namespace replay {
namespace {

int OpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ReplayError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw ReplayError(path, 0, "is a folder, not a recording");
  }
  // Read once, front to back: let the kernel read ahead.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

std::uint64_t RegularFileSize(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

FileSource::FileSource(const std::string& path) : FileSource(path, OpenForReading(path)) {}

FileSource::FileSource(const std::string& path, int fd)
    : ByteSource(path, RegularFileSize(fd)), fd_(fd) {}

FileSource::~FileSource() { ::close(fd_); }

std::size_t FileSource::Read(char* to, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, to, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR)
      throw ReplayError(Name(), 0, std::string("cannot read: ") + std::strerror(errno));
  }
}

void FileSource::Seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw ReplayError(Name(), 0, std::string("cannot go back in it: ") + std::strerror(errno));
  }
}

std::size_t MemorySource::Read(char* to, std::size_t size) {
  const std::size_t n = std::min({size, largestRead_, bytes_.size()});
  std::copy_n(bytes_.data(), n, to);
  bytes_.remove_prefix(n);
  return n;
}

}  // namespace replay
