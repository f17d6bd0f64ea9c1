#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "emulator/byte_log.h"
#include "emulator/controller_model.h"
#include "emulator/line_decoder.h"

namespace emulator {

// The display as a whole, fed every port write or the pin levels of a
// recording: the line decoder in front of the controller model, and a folded
// log of what was decoded. It is driven and read on one thread; a viewer
// compares Generation() to see whether anything changed since it last looked.
class EmulatedDisplay {
 public:
  void Write(std::uint16_t port, std::uint8_t value);
  // One instant of a recording of the pins at which some line changed.
  void Sample(const parport::ConnectorLevels& levels);

  // Called with every log entry once a different one follows it, so that a
  // reader can keep the whole log; the newest entry stays open.
  void OnLogEntryClosed(ByteLog::EntryClosed closed) { log_.OnEntryClosed(std::move(closed)); }

  // Called before a command byte or the start of a reset acts on the
  // controller: where an operation of the panel can begin, as the wire shows
  // no other mark between them. Called with nothing, it is no longer called.
  using Boundary = std::function<void()>;
  void OnBoundary(Boundary boundary) { boundary_ = std::move(boundary); }

  // The time in a recording of the writes and samples given now, in seconds
  // from its start; none for a recording without real time, or a port.
  void SetRecordedTime(std::optional<double> seconds) { recordedTime_ = seconds; }
  [[nodiscard]] std::optional<double> RecordedTime() const { return recordedTime_; }

  // Grows with every write and sample; equal values mean nothing has changed.
  [[nodiscard]] std::uint64_t Generation() const {
    return wire_.Counters().writes + wire_.Counters().levelChanges;
  }

  [[nodiscard]] const LineDecoder& Wire() const { return wire_; }
  [[nodiscard]] const ControllerModel& Controller() const { return controller_; }
  [[nodiscard]] const ByteLog& Log() const { return log_; }

 private:
  void Apply(const DecodedWrite& decoded);

  LineDecoder wire_;
  ControllerModel controller_;
  ByteLog log_;
  Boundary boundary_;
  std::optional<double> recordedTime_;
};

}  // namespace emulator
