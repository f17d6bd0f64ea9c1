#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parport/abbreviated.h"

namespace portio {

// One connector pin wired to one line of an adapter (pinN=LINE).
struct PinLine {
  int pin;        // on the 25-pin connector: 1, 2..9, 14, 16 or 17
  unsigned line;  // the adapter's line number (an FTDI bit, a GPIO offset)
  friend bool operator==(const PinLine&, const PinLine&) = default;
};

// A USB device by its place on the bus, as lsusb shows it.
struct UsbAddress {
  int bus;
  int device;
  friend bool operator==(const UsbAddress&, const UsbAddress&) = default;
};

// One back end named in the port setting.
struct BackendSpec {
  std::string kind;  // the name of its type: "trace"
  std::string path;  // the device or file of ppdev:, gpio:, trace: and vcd:, the folder of capture:
  // pace=: the least time from one write to the next; none given means the
  // back end's own default.
  std::optional<std::chrono::nanoseconds> pace{};
  std::string serial{};             // ftdi serial=: the adapter's serial number
  std::optional<UsbAddress> usb{};  // ftdi usb=BUS:DEVICE
  char interface = 0;               // ftdi interface=A..D; 0 when not given
  std::vector<PinLine> pins{};      // pinN=LINE, in pin order; empty when not given
  std::string gpioChip{};           // spidev gpio=: the GPIO chip of the D/C and RES lines
  // dc= and reset=: the D/C and RES lines, a GPIO chip's offsets for spidev; for
  // mpsse the adapter's pin, 0..7 for AD0..AD7 and 8..15 for AC0..AC7.
  std::optional<unsigned> dc{};
  std::optional<unsigned> reset{};
  std::optional<std::uint32_t> hz{};      // hz=: the fastest SPI clock to use
  std::optional<std::uint8_t> spiMode{};  // spidev mode=0|3
  friend bool operator==(const BackendSpec&, const BackendSpec&) = default;
};

// The fastest clock the display's controller takes its serial data at, which
// hz= may not exceed, and what the SPI back ends use when none is given.
inline constexpr std::uint32_t kFastestSpiClock = 4'000'000;

// The environment variable that picks the back ends, read once at start.
inline constexpr const char* kPortVariable = "LCDPANEL_PORT";

// Splits a port setting (entries of the forms that PortForms lists, several
// joined by ',') into its back ends. Unset or empty means auto. An entry of a
// type that takes options has them after its path, or after a ':' when it
// takes no path, each NAME=VALUE, separated by ';':
// "ppdev:/dev/parport1;pace=2us", "ftdi:serial=A1;pin1=0". Throws PortError naming the part that is
// wrong; the message calls the setting name, the variable or the option it came from.
std::vector<BackendSpec> ParsePortSetting(std::string_view value,
                                          std::string_view name = kPortVariable);

// One form of a setting entry and what it picks, for help texts.
struct PortForm {
  std::string form;     // "trace:PATH"
  std::string meaning;  // with the longest pace= it takes, where it takes one
};

// Every form an entry takes, in the order the help lists them.
std::vector<PortForm> PortForms();

// The option names an entry of the type named kind takes, as they are
// written before their '=': "pace", "serial", "pin1" ... "pin17"; none for a
// type that takes no options or is unknown.
std::vector<std::string> OptionKeys(std::string_view kind);

// A pace as the setting writes it: "355us", "1000ms", "0".
std::string DescribePace(std::chrono::nanoseconds pace);

// How the user would give value in the setting named name: "--port value"
// or "LCDPANEL_PORT=value", for a message's fix.
std::string SettingAs(std::string_view name, std::string_view value);

// The setting as written for one back end, for messages: "trace:/tmp/t.txt".
std::string DescribeBackend(const BackendSpec& wanted);

// Text from the setting as a message echoes it: whole when it is short, else
// its start and its length, so that a huge value cannot bury the cause.
using parport::Abbreviated;

}  // namespace portio
