#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace emulator {

class EmulatedDisplay;

// The LCD's glass: a dark bezel, a greenish-grey pane, and the dots drawn as
// square cells whose ink follows the display mode and the operating voltage.
// The dots grow in whole pixels with the room the widget is given.
class GlassView : public QWidget {
 public:
  // display must outlive the view.
  GlassView(const EmulatedDisplay& display, QWidget* parent);

  [[nodiscard]] QSize sizeHint() const override;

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
};

}  // namespace emulator
