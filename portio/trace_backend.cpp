#include "portio/trace_backend.h"

#include <cstddef>
#include <cstdint>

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

TraceBackend::TraceBackend(const std::string& path)
    : file_("trace:" + path, path, RecordFile::Mode::kAppend) {}

TraceBackend::~TraceBackend() { Flush(); }

void TraceBackend::Write(std::uint16_t port, std::uint8_t value) {
  if (buffer_.size() - used_ < kLongestLine) Flush();
  used_ += FormatLine(buffer_.data() + used_, port, value);
}

void TraceBackend::Flush() {
  file_.WriteAll({buffer_.data(), used_});
  used_ = 0;
}

}  // namespace portio
