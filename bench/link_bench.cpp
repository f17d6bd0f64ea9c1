#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "display/display_operations.h"
#include "link/link.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"

namespace {

// Counts writes and nothing else, so that what is measured is the link's own cost.
class CountingBackend final : public portio::PortBackend {
 public:
  void Write(std::uint16_t /*port*/, std::uint8_t value) override {
    ++count;
    last = value;
  }
  std::uint64_t count = 0;
  std::uint8_t last = 0;
};

void BM_LinkPortWrite(benchmark::State& state) {
  CountingBackend counter;
  portio::ScopedPortBackend installed(counter);
  std::uint8_t value = 0;
  for (auto _ : state) {
    SendDataByte(value++);
    benchmark::DoNotOptimize(counter.last);
  }
  state.counters["ns_per_write"] =
      benchmark::Counter(static_cast<double>(counter.count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(counter.count));
}
BENCHMARK(BM_LinkPortWrite);

void BM_ClearDisplayCounting(benchmark::State& state) {
  CountingBackend counter;
  portio::ScopedPortBackend installed(counter);
  for (auto _ : state) {
    ClearDisplay();
    benchmark::DoNotOptimize(counter.last);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(counter.count));
}
BENCHMARK(BM_ClearDisplayCounting);

// Each ClearDisplay handed to the kernel at its end in one write(2), as the
// panel ends every operation.
void BM_ClearDisplayTrace(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("lcdpanel-bench-" + std::to_string(::getpid()) + ".txt");
  {
    portio::TraceBackend trace(file.string());
    portio::ScopedPortBackend installed(trace);
    for (auto _ : state) {
      ClearDisplay();
      portio::EndOfOperation();
    }
    state.SetItemsProcessed(state.iterations() * 15640);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ClearDisplayTrace);

}  // namespace
