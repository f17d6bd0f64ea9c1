#include <benchmark/benchmark.h>

#include <cstdint>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"

namespace {

// The decoding rate of the emulated display: the writes of ClearDisplay are
// recorded once and then fed to the model straight, without the link.
void BM_EmulatorDecodeClearDisplay(benchmark::State& state) {
  test_support::RecordingBackend recorder;
  {
    portio::ScopedPortBackend installed(recorder);
    ClearDisplay();
  }
  emulator::EmulatedDisplay display;
  for (auto _ : state) {
    for (const test_support::PortWrite& w : recorder.writes) display.Write(w.port, w.value);
    benchmark::DoNotOptimize(display.Controller().Memory(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recorder.writes.size()));
}
BENCHMARK(BM_EmulatorDecodeClearDisplay);

}  // namespace
