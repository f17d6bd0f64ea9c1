#include "portio/trace_backend.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <utility>

namespace portio {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kLongestLine = sizeof("0xffff 0xff\n") - 1;
constexpr std::string_view kTimeMark = "# t=";
constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;
// The mark, the seconds of the largest time, the point, six digits, '\n'.
constexpr std::size_t kLongestTime = kTimeMark.size() + 20 + 1 + 6 + 1;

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

TraceBackend::TraceBackend(RecordFile file, Timing timing)
    : RecordBackend(std::move(file), {}, WholeLines, std::move(timing)) {}

TraceBackend::TraceBackend(const std::string& path, Timing timing)
    : TraceBackend(RecordFile::Started("trace:" + path, path, RecordFile::Mode::kAppend),
                   std::move(timing)) {}

TraceBackend::~TraceBackend() { Close(); }

void TraceBackend::OperationStarts(std::uint64_t write) {
  const std::uint64_t us = StampOf(write);
  char* const start = Room(kLongestTime);
  char* out = std::copy_n(kTimeMark.data(), kTimeMark.size(), start);
  out = std::to_chars(out, start + kLongestTime, us / kMicrosecondsPerSecond).ptr;
  *out++ = '.';
  std::uint64_t fraction = us % kMicrosecondsPerSecond;
  for (std::uint64_t digit = kMicrosecondsPerSecond / 10; digit > 0; digit /= 10) {
    *out++ = static_cast<char>('0' + fraction / digit);
    fraction %= digit;
  }
  *out++ = '\n';
  Keep(static_cast<std::size_t>(out - start));
}

void TraceBackend::Record(std::uint64_t /*write*/, std::uint16_t port, std::uint8_t value) {
  Keep(FormatLine(Room(kLongestLine), port, value));
}

std::uint64_t TraceBackend::WritesKept(std::string_view lost, std::uint64_t writes) const {
  // Every line lost is a write but the time lines; what was held is whole
  // lines, so lost begins and ends at one.
  std::uint64_t lostWrites = 0;
  for (std::size_t at = 0, end = 0; (end = lost.find('\n', at)) != std::string_view::npos;
       at = end + 1) {
    if (lost[at] != '#') ++lostWrites;
  }
  return writes - lostWrites;
}

}  // namespace portio
