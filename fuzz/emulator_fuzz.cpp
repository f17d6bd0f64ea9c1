// libFuzzer target: the emulated display, the readers of recordings and the
// reader of operation words fed arbitrary bytes, trapping where an invariant
// breaks (see invariants.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = fuzz::BrokenInvariant(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "emulator fuzz: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
