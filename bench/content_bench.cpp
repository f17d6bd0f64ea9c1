#include <benchmark/benchmark.h>

#include <QString>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "display/text_picture.h"
#include "portio/installed_backend.h"
#include "tests/support/gui_application.h"

// The frames of the bring-up content without the port: no back end is
// installed, so every write is discarded and what is measured is drawing the
// text or computing the pattern, reading the dots and the link's bit shuffling.

namespace {

// Eight full lines, as many as the pixel font's cells give.
QString EightLines() {
  QString text;
  for (int line = 0; line < 8; ++line) {
    text += (line > 0 ? QStringLiteral("\n") : QString()) +
            QStringLiteral("Line %1: abcdefghi").arg(line);
  }
  return text;
}

// What text= does: the text drawn into a blank picture, then sent as Draw does.
void SendText(benchmark::State& state, const display::TextStyle& style) {
  test_support::EnsureGuiApplication();
  portio::InstallPortBackend(nullptr);
  const QString text = EightLines();
  for (auto _ : state) {
    SendPicture(display::DrawText(text, style).picture);
    benchmark::ClobberMemory();
  }
}

void BM_TextFramePixelFont(benchmark::State& state) { SendText(state, {}); }
BENCHMARK(BM_TextFramePixelFont)->Unit(benchmark::kMicrosecond);

void BM_TextFrameInstalledFont(benchmark::State& state) {
  SendText(state, {.family = QStringLiteral("DejaVu Sans Mono"), .size = 8});
}
BENCHMARK(BM_TextFrameInstalledFont)->Unit(benchmark::kMicrosecond);

void BM_Pattern(benchmark::State& state) {
  portio::InstallPortBackend(nullptr);
  const auto pattern = static_cast<display::Pattern>(state.range(0));
  for (auto _ : state) {
    SendPattern(pattern);
    benchmark::ClobberMemory();
  }
}
// checker, border, gradient: the cheapest, the one with diagonals, the dither.
BENCHMARK(BM_Pattern)->Arg(0)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
