#include "portio/trace_backend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace portio {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kLongestLine = sizeof("0xffff 0xff\n") - 1;
// The longest operation, a picture or a clearing of the display, makes about
// 16,000 writes; a caller that never ends an operation still gets its lines to
// the file once this much is held.
constexpr std::size_t kMostHeld = std::size_t{4} * 1024 * 1024;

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

TraceBackend::TraceBackend(RecordFile file) : file_(std::move(file)) {
  buffer_.resize(std::size_t{256} * 1024);
}

TraceBackend::TraceBackend(const std::string& path)
    : TraceBackend(RecordFile::Started("trace:" + path, path, RecordFile::Mode::kAppend)) {}

TraceBackend::~TraceBackend() { Close(); }

void TraceBackend::Write(std::uint16_t port, std::uint8_t value) {
  if (buffer_.size() - used_ < kLongestLine) {
    if (buffer_.size() >= kMostHeld) {
      Flush();
    } else {
      buffer_.resize(buffer_.size() * 2);
    }
  }
  used_ += FormatLine(buffer_.data() + used_, port, value);
  ++writes_;
}

std::vector<std::string> TraceBackend::Close() {
  if (closed_) return {};
  closed_ = true;
  Flush();
  return file_.Finish(keptWrites_, writes_);
}

void TraceBackend::Flush() {
  const std::string_view lines(buffer_.data(), used_);
  used_ = 0;
  if (lines.empty() || file_.Stopped()) return;
  const std::size_t kept = file_.Append(lines, WholeLines);
  if (file_.Stopped()) {
    const auto lost =
        std::count(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end(), '\n');
    keptWrites_ = writes_ - static_cast<std::uint64_t>(lost);
    file_.ReportStopped(keptWrites_);
  }
}

}  // namespace portio
