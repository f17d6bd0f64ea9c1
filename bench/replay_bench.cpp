#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/geometry.h"
#include "emulator/emulated_display.h"
#include "link/link.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"
#include "replay/headless_replay.h"
#include "replay/recording.h"
#include "tests/support/capture_writer.h"
#include "tests/support/record_run.h"
#include "tests/support/record_times.h"
#include "tests/support/sigrok_session.h"

namespace {

namespace fs = std::filesystem;

// One run recorded once as a trace, as our VCD, as an analyser's capture at
// 8 MHz that lists every value of every sample, and as a sigrok session (.sr)
// of 8 samples a write; the benchmarks replay them from the page cache into
// the emulated display.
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
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with('#')) ++writes;  // not the operations' times
    }
    test_support::CaptureStyle style;
    style.names = replay::OurSignalNames();
    style.samplesPerUs = 8;
    samples = test_support::WriteCapture(test_support::ReadOurVcd(vcd), style, capture);
    WriteSession(test_support::ReadOurVcd(vcd));
  }

  // Two bytes a sample, bit n the level of our line n, in chunks of 4 MiB
  // as sigrok writes them.
  void WriteSession(const test_support::LevelSteps& steps) {
    constexpr int kSamplesPerWrite = 8;
    constexpr std::size_t kChunk = std::size_t{4} << 20;
    const replay::SignalNames names = replay::OurSignalNames();
    test_support::SessionFiles files{
        {"version", "2"},
        {"metadata", test_support::SessionMetadata({names.begin(), names.end()}, 2)}};
    std::string bytes;
    for (const auto& step : steps) {
      unsigned sample = 0;
      for (std::size_t line = 0; line < step.second.size(); ++line) {
        if (step.second[line] == '1') sample |= 1U << line;
      }
      for (int i = 0; i < kSamplesPerWrite; ++i) {
        bytes += static_cast<char>(sample & 0xFFU);
        bytes += static_cast<char>(sample >> 8U);
      }
      sessionSamples += kSamplesPerWrite;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      files.emplace_back("logic-1-" + std::to_string(at / kChunk + 1), bytes.substr(at, kChunk));
    }
    test_support::WriteZip(session, files);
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
  std::uint64_t sessionSamples = 0;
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

// Samples per second from a sigrok session, two bytes a sample.
void BM_ReplaySigrokSession(benchmark::State& state) {
  Replay(state, TheRecordings().session, static_cast<std::int64_t>(TheRecordings().sessionSamples));
}
BENCHMARK(BM_ReplaySigrokSession)->Unit(benchmark::kMillisecond);

// A replay of 1,000 frames, 20 ms apart, into an animated GIF at the
// default zoom, the log left out: frames per second, from reading the trace
// to writing the file.
void BM_GifOfAThousandFrames(benchmark::State& state) {
  constexpr int kFrames = 1000;
  const fs::path dir = TheRecordings().dir;
  const fs::path trace = dir / "frames.txt";
  {
    test_support::HandClock clock;
    portio::TraceBackend record(trace.string(), clock.Timing());
    const portio::ScopedPortBackend installed(record);
    InitDisplay();
    ClearDisplay();
    // Each operation lights, then darkens again, one byte of the memory.
    for (int i = 0; i < kFrames; ++i) {
      clock.Advance(std::chrono::milliseconds(20));
      const int at = i % display::kMemoryBytes;
      SendCommandByte(static_cast<std::uint8_t>(0x40 | (at / display::kColumns)));
      SendCommandByte(static_cast<std::uint8_t>(0x80 | (at % display::kColumns)));
      SendDataByte((i / display::kMemoryBytes) % 2 == 0 ? 0xFF : 0x00);
      portio::EndOfOperation();
    }
  }
  const fs::path gif = dir / "frames.gif";
  for (auto _ : state) {
    std::ostringstream log;
    std::ostringstream messages;
    const int code = replay::ReplayHeadless(trace.string(), std::nullopt,
                                            {.gif = gif.string(), .log = replay::LogForm::kQuiet},
                                            log, messages);
    if (code != 0) state.SkipWithError(messages.str().c_str());
  }
  state.SetItemsProcessed(state.iterations() * (kFrames + 2));
  state.counters["gif_bytes"] = static_cast<double>(fs::file_size(gif));
}
BENCHMARK(BM_GifOfAThousandFrames)->Unit(benchmark::kMillisecond);

}  // namespace
