#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "portio/dlportio.h"
#include "portio/fan_out_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"
#include "replay/recording.h"
#include "tests/capture_writer.h"

namespace {

namespace fs = std::filesystem;

// One run recorded once as a trace, as our VCD and as an analyser's capture
// at 8 MHz that lists every value of every sample; the benchmarks replay them
// from the page cache into the emulated display.
struct Recordings {
  Recordings() {
    fs::create_directories(dir);
    {
      std::vector<std::unique_ptr<portio::PortBackend>> files;
      files.push_back(std::make_unique<portio::TraceBackend>(trace.string()));
      files.push_back(std::make_unique<portio::VcdBackend>(vcd.string()));
      portio::FanOutBackend both(std::move(files));
      const portio::ScopedPortBackend installed(both);
      InitDisplay();
      for (int i = 0; i < 4; ++i) {
        ClearDisplay();
        FillDisplay();
      }
    }
    std::ifstream lines(trace);
    writes =
        std::count(std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>(), '\n');
    testing_wire::CaptureStyle style;
    style.names = replay::OurSignalNames();
    style.samplesPerUs = 8;
    samples = testing_wire::WriteCapture(testing_wire::ReadOurVcd(vcd), style, capture);
  }
  ~Recordings() { fs::remove_all(dir); }

  fs::path dir =
      fs::temp_directory_path() / ("lcdpanel-replay-bench-" + std::to_string(::getpid()));
  fs::path trace = dir / "run.txt";
  fs::path vcd = dir / "run.vcd";
  fs::path capture = dir / "capture.vcd";
  std::int64_t writes = 0;
  std::uint64_t samples = 0;
};

const Recordings& TheRecordings() {
  static const Recordings recordings;
  return recordings;
}

void Replay(benchmark::State& state, const fs::path& file, std::int64_t items) {
  for (auto _ : state) {
    emulator::EmulatedDisplay display;
    replay::PlayRecording(file.string(), std::nullopt, display);
    benchmark::DoNotOptimize(display.Controller().Memory(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}

// Port writes per second from a trace file.
void BM_ReplayTrace(benchmark::State& state) {
  Replay(state, TheRecordings().trace, TheRecordings().writes);
}
BENCHMARK(BM_ReplayTrace)->Unit(benchmark::kMillisecond);

// Port writes per second from our VCD file, one time step per write.
void BM_ReplayOurVcd(benchmark::State& state) {
  Replay(state, TheRecordings().vcd, TheRecordings().writes);
}
BENCHMARK(BM_ReplayOurVcd)->Unit(benchmark::kMillisecond);

// Samples per second from an analyser's capture that lists every sample.
void BM_ReplayCaptureEverySample(benchmark::State& state) {
  Replay(state, TheRecordings().capture, static_cast<std::int64_t>(TheRecordings().samples));
}
BENCHMARK(BM_ReplayCaptureEverySample)->Unit(benchmark::kMillisecond);

}  // namespace
