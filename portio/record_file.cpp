#include "portio/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "portio/dlportio.h"
#include "portio/port_error.h"

namespace portio {

RecordFile::RecordFile(std::string who, const std::string& path, Mode mode)
    : who_(std::move(who)),
      fd_(::open(path.c_str(),
                 O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : O_TRUNC),
                 0666)) {
  if (fd_ < 0) {
    throw PortError(
        "cannot open " + path + (mode == Mode::kAppend ? " for appending: " : " for writing: ") +
        std::strerror(errno) + ". Give a file in a folder that exists and that you may write to.");
  }
}

RecordFile::~RecordFile() { ::close(fd_); }

void RecordFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!failureReported_) {
        failureReported_ = true;
        ReportWriteFailure(who_ + ": writing the file failed: " + std::strerror(errno) +
                           "; the record is incomplete from here on.");
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace portio
