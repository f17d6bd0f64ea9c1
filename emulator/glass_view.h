#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace emulator {

class EmulatedDisplay;

// The LCD's glass: a dark bezel, a greenish-grey pane, and the dots drawn as
// square cells whose ink follows the display mode and the operating voltage.
// The dots grow in whole pixels with the room the widget is given, from 4
// pixels and a gap up; where the window is short of room they may be set to
// shrink further.
class GlassView : public QWidget {
 public:
  // display must outlive the view.
  GlassView(const EmulatedDisplay& display, QWidget* parent);

  [[nodiscard]] QSize sizeHint() const override;

  // Pixels per dot: a 4-pixel dot and a 1-pixel gap, the fewest the glass
  // takes unless told otherwise; the bezel and the bare glass around the dots
  // are full from there up, narrower below.
  static constexpr int kFullPitch = 5;

  // The fewest pixels a dot and its gap take, down to 2 where the window must
  // be small.
  void SetSmallestPitch(int pitch);

  // The centre of the dot at (column, row), in this widget's coordinates.
  [[nodiscard]] QPoint DotCenter(int column, int row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int Pitch() const;
  [[nodiscard]] QPoint Origin(int pitch) const;
  const QImage& Dots(int pitch, int top, int glassHeight);

  const EmulatedDisplay& display_;
  QImage image_;
  int smallestPitch_ = 0;
};

}  // namespace emulator
