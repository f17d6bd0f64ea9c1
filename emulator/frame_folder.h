#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace emulator {

// A folder that cannot take a new sequence of frames; the message names it,
// says why and how to fix it.
class FrameFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A folder of numbered pictures of the dots, 0001.png, 0002.png, ..., one for
// every change, as capture: writes them during a run and --frames from a
// recording. A new sequence never mixes with an earlier one: a folder that
// already holds frames is refused.
class FrameFolder {
 public:
  // Throws FrameFolderError when dir cannot be created or written, or already
  // holds frames of an earlier capture. The folder itself is created with the
  // first frame, so a start that is refused later leaves nothing behind.
  explicit FrameFolder(std::string dir);

  // Writes png, the bytes of a PNG file, as the next frame. False, with the
  // cause in *error, when it could not; no half frame is left behind.
  bool Write(std::string_view png, std::string* error);

  // "0001.png", "0002.png", ...; past 9999 the number grows a digit.
  [[nodiscard]] static std::string FrameName(int number);

  // Whether path names a frame of the folder dir, however either is spelt:
  // a file of it with a frame's name, which a sequence there would write.
  [[nodiscard]] static bool IsFrameOf(const std::string& dir, const std::string& path);
  [[nodiscard]] bool HoldsFrame(const std::string& path) const { return IsFrameOf(dir_, path); }

  [[nodiscard]] const std::string& Dir() const { return dir_; }
  // The folder made absolute, links and dot-dots resolved.
  [[nodiscard]] const std::string& Resolved() const { return resolved_; }
  // How many frames are in the folder.
  [[nodiscard]] int Written() const { return written_; }

 private:
  std::string dir_;
  std::string resolved_;
  int written_ = 0;
};

}  // namespace emulator
