#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "portio/port_backend.h"
#include "portio/port_section.h"

namespace emulator {
class EmulatedDisplay;
}

namespace portio {

struct BackendSpec;
struct PortOptions;
class CaptureBackend;
class RecordFile;

// Which options an entry of a type takes, as a set of bits.
enum OptionSet : std::uint8_t {
  kNoOptions = 0,
  kPace = 1U << 0U,
  kAdapterSelection = 1U << 1U,  // serial=, usb=, interface=
  kPinMap = 1U << 2U,            // pinN=
  kGpioLines = 1U << 3U,         // gpio=, dc=LINE, reset=LINE
  kAdapterPins = 1U << 4U,       // dc=PIN, reset=PIN of an FTDI chip
  kSpiClock = 1U << 5U,          // hz=
  kSpiMode = 1U << 6U,           // mode=
};

// One entry of a port setting, opened as far as it can be without changing
// any file, so that a refused start leaves everything as it was. What it holds
// that no other entry may hold too is set for the rules against clashes.
struct OpenedBackend {
  std::unique_ptr<PortBackend> backend;
  // Set instead of backend by a record: starts the file, once every entry is
  // open, and gives the back end that writes it.
  std::function<std::unique_ptr<PortBackend>()> start{};
  const RecordFile* file = nullptr;  // a record's file, as it is opened
  const CaptureBackend* frames = nullptr;
  const emulator::EmulatedDisplay* window = nullptr;  // the one the window shows
};

// The longest pace= an entry takes unless its type sets another: a pace
// sleeps, and a second between two writes is slower than any display needs.
inline constexpr std::chrono::nanoseconds kLongestPace = std::chrono::seconds(1);

// One type of back end a port setting names: how it is written, what help
// texts say of it, how it is opened and how --list-ports finds its ports.
struct BackendType {
  std::string_view name;      // "trace"
  std::string_view pathName;  // what follows the ':' in help texts; empty when it takes no path
  std::uint8_t options;       // an OptionSet
  std::string_view meaning;   // one line for the help
  // Opens an entry of this type; throws PortError naming the cause and the
  // fix when it cannot. Null for auto, which stands for another type.
  OpenedBackend (*open)(const BackendSpec& wanted, const PortOptions& options);
  // The ports of this type that the machine offers; null when it has none to list.
  PortSection (*list)();
  // The longest pace= it takes, when it takes pace= at all.
  std::chrono::nanoseconds longestPace = kLongestPace;

  [[nodiscard]] constexpr bool TakesPath() const { return !pathName.empty(); }
  // "trace:PATH", as help texts show it.
  [[nodiscard]] std::string Form() const;
};

// Every type, in the order help texts and --list-ports show them.
std::span<const BackendType> BackendTypes();

// The type named name; nullptr when there is none.
const BackendType* FindBackendType(std::string_view name);

}  // namespace portio
