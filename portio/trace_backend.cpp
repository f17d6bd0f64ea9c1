#include "portio/trace_backend.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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

std::size_t WholeLines(std::string_view piece) {
  const auto last = piece.rfind('\n');
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

TraceBackend::TraceBackend(RecordFile file) : RecordBackend(std::move(file), {}, WholeLines) {}

TraceBackend::TraceBackend(const std::string& path)
    : TraceBackend(RecordFile::Started("trace:" + path, path, RecordFile::Mode::kAppend)) {}

TraceBackend::~TraceBackend() { Close(); }

void TraceBackend::Record(std::uint64_t /*write*/, std::uint16_t port, std::uint8_t value) {
  Keep(FormatLine(Room(kLongestLine), port, value));
}

std::uint64_t TraceBackend::WritesKept(std::string_view lost, std::uint64_t writes) const {
  return writes - static_cast<std::uint64_t>(std::count(lost.begin(), lost.end(), '\n'));
}

}  // namespace portio
