#include "portio/capture_backend.h"

#include <utility>

#include "portio/fault_reports.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"

namespace portio {
namespace {

std::string FrameName(int number) { return emulator::FrameFolder::FrameName(number); }

// The folder checked as a capture's: its refusals are the port setting's.
emulator::FrameFolder OpenFolder(std::string dir) {
  try {
    return emulator::FrameFolder(std::move(dir));
  } catch (const emulator::FrameFolderError& e) {
    throw PortError(e.what());
  }
}

}  // namespace

CaptureBackend::CaptureBackend(std::string dir, FrameEncoder encode)
    : folder_(OpenFolder(std::move(dir))),
      encode_(std::move(encode)),
      checkedGeneration_(display_.Generation()),
      lastDots_(display_.Controller().Shown()) {}

void CaptureBackend::EndOfOperation() {
  if (display_.Generation() == checkedGeneration_) return;
  checkedGeneration_ = display_.Generation();
  const emulator::ShownDots dots = display_.Controller().Shown();
  if (dots == lastDots_) return;
  lastDots_ = dots;
  ++frames_;
  // Frames after a gap would make a sequence that hides it: once one is lost
  // the capture ends, and only counts what it lacks.
  if (!fault_.empty()) return;
  if (folder_.Write(encode_(dots), &fault_)) return;
  std::string kept = "no frame was written";
  const int written = folder_.Written();
  if (written == 1) kept = FrameName(1) + " is complete";
  if (written > 1) kept = FrameName(1) + " to " + FrameName(written) + " are complete";
  ReportWriteFault("capture:" + folder_.Dir() + ": " + fault_ + ". The capture stops here; " +
                   kept + ".");
}

std::vector<std::string> CaptureBackend::Close() {
  if (closed_) return {};
  closed_ = true;
  if (fault_.empty()) return {};
  return {"capture:" + folder_.Dir() + " is incomplete: it lacks the last " +
          std::to_string(frames_ - folder_.Written()) + " of the run's " + std::to_string(frames_) +
          " frames (" + fault_ + ")."};
}

}  // namespace portio
