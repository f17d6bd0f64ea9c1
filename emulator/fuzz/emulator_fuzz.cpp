// libFuzzer target: the emulated display fed arbitrary write streams, trapping
// where an invariant breaks (see invariants.h). The unit tests replay the seed
// corpus through the same checks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "emulator/fuzz/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = emulator::BrokenInvariant(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "broken invariant: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
