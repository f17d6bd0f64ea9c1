#include "portio/record_backend.h"

#include <algorithm>
#include <utility>

namespace portio {
namespace {

// Far more than one operation makes (a picture or a clearing of the display
// makes about 16,000 writes); what a caller that never ends an operation gets
// to the file as it goes.
constexpr std::size_t kMostHeld = std::size_t{4} * 1024 * 1024;

}  // namespace

RecordBackend::RecordBackend(RecordFile file, std::string_view start,
                             RecordFile::WholeEntries whole, Timing timing)
    : file_(std::move(file)),
      whole_(whole),
      buffer_(std::size_t{256} * 1024, '\0'),
      now_(std::move(timing.now)),
      opened_(now_()),
      paceUs_(StampPace(timing.pace)) {
  Keep(start);
  Flush();
}

RecordBackend::~RecordBackend() = default;

std::uint64_t RecordBackend::StampPace(std::chrono::nanoseconds pace) {
  const auto us = std::chrono::ceil<std::chrono::microseconds>(pace).count();
  return us > 1 ? static_cast<std::uint64_t>(us) : 1;
}

void RecordBackend::Write(std::uint16_t port, std::uint8_t value) {
  if (operationEnded_) [[unlikely]] {
    StartOperation();
  }
  Record(writes_++, port, value);
  if (used_ >= kMostHeld) Flush();
}

std::vector<std::string> RecordBackend::Close() {
  if (closed_) return {};
  closed_ = true;
  Closing(writes_);
  Flush();
  return file_.Finish(keptWrites_, writes_);
}

void RecordBackend::StartOperation() {
  operationEnded_ = false;
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now_() - opened_);
  const std::uint64_t now = since.count() > 0 ? static_cast<std::uint64_t>(since.count()) : 0;
  // Never before the end of the operation before, which its pace sets.
  const std::uint64_t free = writes_ == 0 ? 0 : StampOf(writes_);
  operationStamp_ = std::max(now, free);
  operationWrite_ = writes_;
  OperationStarts(writes_);
}

void RecordBackend::Grow(std::size_t size) {
  buffer_.resize(std::max(buffer_.size() * 2, used_ + size));
}

void RecordBackend::Keep(std::string_view entries) {
  std::copy(entries.begin(), entries.end(), Room(entries.size()));
  Keep(entries.size());
}

void RecordBackend::Flush() {
  const std::string_view held(buffer_.data(), used_);
  used_ = 0;
  if (held.empty() || file_.Stopped()) return;
  const std::size_t kept = file_.Append(held, whole_);
  if (file_.Stopped()) {
    // Before the first write (the start, from the constructor) none is lost.
    keptWrites_ = writes_ == 0 ? 0 : WritesKept(held.substr(kept), writes_);
    file_.ReportStopped(keptWrites_);
  }
}

}  // namespace portio
