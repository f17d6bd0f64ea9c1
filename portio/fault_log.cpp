#include "portio/fault_log.h"

#include <utility>

namespace portio {
namespace {

std::string Reports(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " more report" : " more reports");
}

}  // namespace

FaultLog::FaultLog(Print print, Clock clock, std::chrono::milliseconds interval)
    : print_(std::move(print)), clock_(std::move(clock)), interval_(interval) {}

void FaultLog::Report(const std::string& message) {
  const auto now = clock_();
  if (lastLine_ && now - *lastLine_ < interval_) {
    ++folded_;
    latest_ = message;
    return;
  }
  lastLine_ = now;
  print_(folded_ == 0 ? message
                      : message + " (" + Reports(folded_) + " since the last line, not shown.)");
  folded_ = 0;
}

void FaultLog::Finish() {
  if (folded_ == 0) return;
  print_(Reports(folded_) + " of lost writes not shown; the latest: " + latest_);
  folded_ = 0;
}

}  // namespace portio
