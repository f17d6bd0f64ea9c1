#include "emulator/glass_view.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "emulator/contrast.h"
#include "emulator/emulated_display.h"

namespace emulator {
namespace {

const QColor kBezelColor(0x2b, 0x2d, 0x2a);
const QColor kGlassTop(0xa9, 0xb5, 0x94);
const QColor kGlassBottom(0x97, 0xa3, 0x84);
const QColor kInk(0x18, 0x1f, 0x16);

// Lit liquid crystal casts a shadow this much as dark as itself.
constexpr double kShadow = 0.22;

// The glass colour at fraction t of the way down the pane.
QColor GlassAt(double t) {
  auto channel = [t](int top, int bottom) {
    return static_cast<int>(std::lround(top + (bottom - top) * t));
  };
  return {channel(kGlassTop.red(), kGlassBottom.red()),
          channel(kGlassTop.green(), kGlassBottom.green()),
          channel(kGlassTop.blue(), kGlassBottom.blue())};
}

QColor Mix(const QColor& glass, double darkness) {
  auto channel = [darkness](int from, int to) {
    return static_cast<int>(std::lround(from + (to - from) * darkness));
  };
  return {channel(glass.red(), kInk.red()), channel(glass.green(), kInk.green()),
          channel(glass.blue(), kInk.blue())};
}

int Bezel(int pitch) { return 2 * std::min(pitch, GlassView::kFullPitch); }
int GlassMargin(int pitch) { return Bezel(pitch) + 2; }

int Span(int dots, int pitch) { return dots * pitch - 1 + 2 * (GlassMargin(pitch) + Bezel(pitch)); }

}  // namespace

GlassView::GlassView(const EmulatedDisplay& display, QWidget* parent)
    : QWidget(parent), display_(display) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  SetSmallestPitch(kFullPitch);
}

void GlassView::SetSmallestPitch(int pitch) {
  smallestPitch_ = pitch;
  setMinimumSize(Span(kColumns, pitch), Span(kRows, pitch));
}

QSize GlassView::sizeHint() const { return {Span(kColumns, kFullPitch), Span(kRows, kFullPitch)}; }

QPoint GlassView::DotCenter(int column, int row) const {
  const int pitch = Pitch();
  return Origin(pitch) + QPoint(column * pitch + (pitch - 1) / 2, row * pitch + (pitch - 1) / 2);
}

void GlassView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());

  const int pitch = Pitch();
  const QPoint origin = Origin(pitch);
  const QRect dots(origin, QSize(kColumns * pitch - 1, kRows * pitch - 1));
  const int margin = GlassMargin(pitch);
  const int rim = Bezel(pitch);
  const QRect glass = dots.adjusted(-margin, -margin, margin, margin);
  const QRect bezel = glass.adjusted(-rim, -rim, rim, rim);

  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kBezelColor);
  painter.drawRoundedRect(bezel, rim - 2, rim - 2);
  QLinearGradient pane(glass.topLeft(), glass.bottomLeft());
  pane.setColorAt(0, kGlassTop);
  pane.setColorAt(1, kGlassBottom);
  painter.setBrush(pane);
  painter.drawRoundedRect(glass, 3, 3);
  painter.drawImage(origin, Dots(pitch, origin.y() - glass.top(), glass.height()));
}

int GlassView::Pitch() const {
  // The largest that fits, from the most a dimension could take down.
  int pitch = std::max(smallestPitch_, (width() + 1) / kColumns);
  while (pitch > smallestPitch_ &&
         (Span(kColumns, pitch) > width() || Span(kRows, pitch) > height())) {
    --pitch;
  }
  return pitch;
}

QPoint GlassView::Origin(int pitch) const {
  return {(width() - (kColumns * pitch - 1)) / 2, (height() - (kRows * pitch - 1)) / 2};
}

// The dot field at pitch pixels per dot: each dot a (pitch - 1)-pixel square,
// a one-pixel gap of bare glass to its right and below, and under a lit dot a
// faint shadow on the reflector, one pixel down and to the right. top is where
// the field starts within the glass, of height glassHeight.
const QImage& GlassView::Dots(int pitch, int top, int glassHeight) {
  const QSize size(kColumns * pitch - 1, kRows * pitch - 1);
  if (image_.size() != size) image_ = QImage(size, QImage::Format_RGB32);
  const ControllerModel& controller = display_.Controller();
  const Contrast contrast = ContrastForVop(controller.Params().vop);
  std::array<bool, kColumns> lit{};
  for (int y = 0; y < size.height(); ++y) {
    const int row = y / pitch;
    const int within = y % pitch;
    if (within == 0) {
      for (int column = 0; column < kColumns; ++column) {
        lit[column] = controller.DotShown(column, row);
      }
    }
    const QColor glass = GlassAt(static_cast<double>(top + y) / glassHeight);
    const QRgb bare = glass.rgb();
    const QRgb ink = Mix(glass, contrast.lit).rgb();
    const QRgb clear = Mix(glass, contrast.unlit).rgb();
    const QRgb shadow = Mix(glass, std::max(contrast.unlit, contrast.lit * kShadow)).rgb();
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int column = 0; column < kColumns; ++column) {
      QRgb* cell = line + static_cast<std::ptrdiff_t>(column) * pitch;
      const bool gapColumnInside = column + 1 < kColumns;
      if (within < pitch - 1) {
        std::fill(cell, cell + pitch - 1, lit[column] ? ink : clear);
        if (gapColumnInside) cell[pitch - 1] = lit[column] && within >= 1 ? shadow : bare;
      } else {
        cell[0] = bare;
        std::fill(cell + 1, cell + (gapColumnInside ? pitch : pitch - 1),
                  lit[column] ? shadow : bare);
      }
    }
  }
  return image_;
}

}  // namespace emulator
