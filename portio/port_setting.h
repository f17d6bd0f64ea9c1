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
// or empty means auto. Throws PortError naming the part that is wrong.
std::vector<BackendSpec> ParsePortSetting(std::string_view value);

// The setting as written for one back end, for messages: "trace:/tmp/t.txt".
std::string DescribeBackend(const BackendSpec& entry);

}  // namespace portio
