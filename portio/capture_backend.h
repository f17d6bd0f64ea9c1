#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/controller_model.h"
#include "emulator/emulated_display.h"
#include "emulator/frame_folder.h"
#include "portio/frame_encoder.h"
#include "portio/port_backend.h"

namespace portio {

// An emulated display without a window that keeps a picture of every change:
// at the end of each operation that changed the shown dots it writes the next
// numbered PNG (0001.png, 0002.png, ...) into its folder. A frame that cannot
// be written is reported once through ReportWriteFault and ends the capture,
// so the frames on disk have no gap; Close then tells how many the run lacks.
class CaptureBackend final : public PortBackend {
 public:
  // Throws PortError when dir cannot be created or written, or already holds
  // frames of an earlier capture. The folder itself is created with the
  // first frame, so a start that is refused later leaves nothing behind.
  CaptureBackend(std::string dir, FrameEncoder encode);

  void Write(std::uint16_t port, std::uint8_t value) override { display_.Write(port, value); }
  void EndOfOperation() override;
  // Says whether the capture stopped early, and so lacks frames of the run.
  std::vector<std::string> Close() override;

  // How many frames are in the folder.
  [[nodiscard]] int FramesWritten() const { return folder_.Written(); }

  // Whether both name one folder, however they spell it.
  [[nodiscard]] bool SameFolderAs(const CaptureBackend& other) const {
    return folder_.Resolved() == other.folder_.Resolved();
  }
  // Whether path names one of its frames.
  [[nodiscard]] bool HoldsFrame(const std::string& path) const { return folder_.HoldsFrame(path); }

 private:
  emulator::FrameFolder folder_;
  FrameEncoder encode_;
  emulator::EmulatedDisplay display_;
  std::uint64_t checkedGeneration_;
  emulator::ShownDots lastDots_;
  int frames_ = 0;     // changes of the dots in this run, a frame each
  std::string fault_;  // why the capture stopped; empty while it goes on
  bool closed_ = false;
};

}  // namespace portio
