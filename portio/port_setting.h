#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace portio {

enum class BackendKind { kAuto, kPpdev, kDirect, kEmulator, kTrace, kVcd, kCapture };

// One back end named in the port setting.
struct BackendSpec {
  BackendKind kind;
  std::string path;  // the device or file of ppdev:, trace: and vcd:, the folder of capture:
  friend bool operator==(const BackendSpec&, const BackendSpec&) = default;
};

// The environment variable that picks the back ends, read once at start.
inline constexpr const char* kPortVariable = "LCDPANEL_PORT";

// Splits a port setting ("auto", "ppdev:PATH", "direct", "emulator",
// "trace:PATH", "vcd:PATH", "capture:DIR", or several joined by ',') into its back ends. Unset
// or empty means auto. Throws PortError naming the part that is wrong; the
// message calls the setting name, the variable or the option it came from.
std::vector<BackendSpec> ParsePortSetting(std::string_view value,
                                          std::string_view name = kPortVariable);

// One form of a setting entry and what it picks, for help texts.
struct PortForm {
  std::string form;  // "trace:PATH"
  std::string_view meaning;
};

// Every form an entry takes, in the order the help lists them.
std::vector<PortForm> PortForms();

// The setting as written for one back end, for messages: "trace:/tmp/t.txt".
std::string DescribeBackend(const BackendSpec& entry);

// Text from the setting as a message echoes it: whole when it is short, else
// its start and its length, so that a huge value cannot bury the cause.
std::string Abbreviated(std::string_view text);

}  // namespace portio
