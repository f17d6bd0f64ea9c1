// libFuzzer target: the emulated display and the readers of outside input
// (recordings, pin maps, port settings, pictures, operation words) fed
// arbitrary bytes, trapping where an invariant breaks (see invariants.h).

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/invariants.h"

// Pictures are decoded by Qt's image readers, which want an application
// object; no screen is needed.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = fuzz::BrokenInvariant(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "lcdpanel fuzz: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
