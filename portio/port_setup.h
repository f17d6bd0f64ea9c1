#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "portio/frame_encoder.h"
#include "portio/port_backend.h"
#include "portio/port_setting.h"

namespace emulator {
class EmulatedDisplay;
}

namespace portio {

// A file that the run writes whole, such as --png's picture, and the option
// that names it.
struct WholeFileOutput {
  std::string option;  // "--png"
  std::string path;
};

// An entry of the port setting that an option stands for, and the option as
// messages name it: "--frames shots" for capture:shots.
struct ImpliedEntry {
  std::string option;
  BackendSpec wanted;
};

struct PortOptions {
  // The device that auto takes when it exists.
  std::string defaultDevice = "/dev/parport0";
  // What messages call the setting: the variable, or the option that overrides it.
  std::string settingName = kPortVariable;
  // What capture: writes its frames with; without it capture: is refused.
  FrameEncoder encodeFrame = {};
  // Adds an emulated display, without a window, when the setting names none:
  // for a run that reads its dots at the end.
  bool addEmulator = false;
  // The files that the run writes whole: one that is a record's file, or a
  // frame of a capture, is refused as two records in one file are.
  std::vector<WholeFileOutput> outputs = {};
  // Entries that options of the run add after the setting's, such as
  // capture:DIR for --frames DIR; refusals name the option.
  std::vector<ImpliedEntry> implied = {};
  // How far apart a record stamps the writes within an operation: PortSetup
  // sets it to the slowest pace= of the setting's entries, 0 (1 µs) when none
  // gives one.
  std::chrono::nanoseconds recordPace{0};
};

// The back end that auto stands for on this machine, and why.
struct AutoChoice {
  BackendSpec chosen;
  std::string reason;
};

AutoChoice ChooseAuto(const PortOptions& options);

// The back ends picked by the port setting, open for the whole run. Closing or
// destroying it closes them: files are completed, devices released.
class PortSetup {
 public:
  // Opens every back end that setting names, then refuses entries that hold
  // what an earlier one holds and outputs that one holds, then starts the
  // records. Throws PortError,
  // whose message names the value, the cause and the fix, when one cannot be
  // used; nothing has been written to any port then, and no file has changed.
  explicit PortSetup(std::string_view setting, const PortOptions& options = {});

  // The value of LCDPANEL_PORT, empty when unset.
  static std::string SettingFromEnvironment();

  // What DlPortWritePortUchar is to be given.
  [[nodiscard]] PortBackend& Backend() const { return *backend_; }

  // Closes every back end after the run's last write (see PortBackend::Close):
  // one sentence for each record that lacks writes.
  std::vector<std::string> Close() { return backend_->Close(); }

  // The emulated display, when the setting names it or auto fell back to it;
  // nullptr otherwise.
  [[nodiscard]] const emulator::EmulatedDisplay* Emulator() const { return emulator_; }

  // True when auto found no parallel port and took the emulated display.
  [[nodiscard]] bool NoPortFound() const { return noPortFound_; }

  // The setting as it was opened, in the forms of the help: auto as what it
  // took, every entry of a fan-out joined by commas, paths made absolute:
  // "ppdev:/dev/parport0,trace:/home/u/run.txt".
  [[nodiscard]] const std::string& Opened() const { return opened_; }

 private:
  std::unique_ptr<PortBackend> backend_;
  std::string opened_;
  const emulator::EmulatedDisplay* emulator_ = nullptr;
  bool noPortFound_ = false;
};

}  // namespace portio
