#include "portio/trace_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "portio/dlportio.h"
#include "portio/port_error.h"

namespace portio {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kLongestLine = sizeof("0xffff 0xff\n") - 1;

// "0x378 0xfe\n": the port with at least three hex digits, the value with two.
std::size_t FormatLine(char* out, std::uint16_t port, std::uint8_t value) {
  char* p = out;
  *p++ = '0';
  *p++ = 'x';
  if (port > 0xFFF) *p++ = kHexDigits[(port >> 12) & 0xFU];
  *p++ = kHexDigits[(port >> 8) & 0xFU];
  *p++ = kHexDigits[(port >> 4) & 0xFU];
  *p++ = kHexDigits[port & 0xFU];
  *p++ = ' ';
  *p++ = '0';
  *p++ = 'x';
  *p++ = kHexDigits[value >> 4];
  *p++ = kHexDigits[value & 0xFU];
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

}  // namespace

TraceBackend::TraceBackend(std::string path)
    : path_(std::move(path)),
      fd_(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {
  if (fd_ < 0) {
    throw PortError("cannot open " + path_ + " for appending: " + std::strerror(errno) +
                    ". Give a file in a folder that exists and that you may write to.");
  }
}

TraceBackend::~TraceBackend() {
  Flush();
  ::close(fd_);
}

void TraceBackend::Write(std::uint16_t port, std::uint8_t value) {
  if (buffer_.size() - used_ < kLongestLine) Flush();
  used_ += FormatLine(buffer_.data() + used_, port, value);
}

void TraceBackend::Flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!failureReported_) {
        failureReported_ = true;
        ReportWriteFailure("trace:" + path_ + ": writing the trace failed: " +
                           std::strerror(errno) + "; the trace is incomplete from here on.");
      }
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

}  // namespace portio
