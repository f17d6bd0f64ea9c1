#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "replay/recording.h"
#include "tests/support/capture_writer.h"
#include "tests/support/record_run.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

// One run recorded once as a trace, as our VCD and as an analyser's capture
// at 8 MHz that lists every value of every sample, which sigrok-cli also
// saves as a session (.sr); the benchmarks replay them from the page cache
// into the emulated display.
struct Recordings {
  Recordings() {
    fs::create_directories(dir);
    test_support::RecordRun(trace, vcd, [] {
      InitDisplay();
      for (int i = 0; i < 4; ++i) {
        ClearDisplay();
        FillDisplay();
      }
    });
    std::ifstream lines(trace);
    writes =
        std::count(std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>(), '\n');
    test_support::CaptureStyle style;
    style.names = replay::OurSignalNames();
    style.samplesPerUs = 8;
    samples = test_support::WriteCapture(test_support::ReadOurVcd(vcd), style, capture);
    test_support::RunProcess(
        {"sigrok-cli", "-I", "vcd", "-i", capture.string(), "-O", "srzip", "-o", session.string()});
  }
  ~Recordings() { fs::remove_all(dir); }

  fs::path dir =
      fs::temp_directory_path() / ("lcdpanel-replay-bench-" + std::to_string(::getpid()));
  fs::path trace = dir / "run.txt";
  fs::path vcd = dir / "run.vcd";
  fs::path capture = dir / "capture.vcd";
  fs::path session = dir / "capture.sr";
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

// Samples per second from the same capture saved as a sigrok session.
void BM_ReplaySigrokSession(benchmark::State& state) {
  Replay(state, TheRecordings().session, static_cast<std::int64_t>(TheRecordings().samples));
}
BENCHMARK(BM_ReplaySigrokSession)->Unit(benchmark::kMillisecond);

}  // namespace
