#include "portio/record_backend.h"

#include <utility>

namespace portio {
namespace {

// Far more than one operation makes (a picture or a clearing of the display
// makes about 16,000 writes); what a caller that never ends an operation gets
// to the file as it goes.
constexpr std::size_t kMostHeld = std::size_t{4} * 1024 * 1024;

}  // namespace

RecordBackend::RecordBackend(RecordFile file, std::string start, RecordFile::WholeEntries whole)
    : file_(std::move(file)), whole_(whole), held_(std::move(start)) {
  Flush();
  held_.reserve(std::size_t{512} * 1024);
}

RecordBackend::~RecordBackend() = default;

void RecordBackend::Write(std::uint16_t port, std::uint8_t value) {
  Record(writes_++, port, value, held_);
  if (held_.size() >= kMostHeld) Flush();
}

std::vector<std::string> RecordBackend::Close() {
  if (closed_) return {};
  closed_ = true;
  Closing(writes_, held_);
  Flush();
  return file_.Finish(keptWrites_, writes_);
}

void RecordBackend::Flush() {
  if (!held_.empty() && !file_.Stopped()) {
    const std::size_t kept = file_.Append(held_, whole_);
    if (file_.Stopped()) {
      // Before the first write (the start, from the constructor) none is lost.
      keptWrites_ = writes_ == 0 ? 0 : WritesKept(std::string_view(held_).substr(kept), writes_);
      file_.ReportStopped(keptWrites_);
    }
  }
  held_.clear();
}

}  // namespace portio
