#include "panel/track_bar.h"

#include <utility>

namespace panel {

TrackBar::TrackBar(QWidget* parent) : QSlider(parent) {
  // Neighbouring sliders overlap. Each paints its own background, so a slider
  // hides the strip of the one beneath it, tick marks and all.
  setAutoFillBackground(true);

  connect(this, &QAbstractSlider::actionTriggered, this, [this] {
    emit Change();
    committingAction_ = sliderPosition() != value();
  });
  connect(this, &QAbstractSlider::sliderReleased, this, &TrackBar::Change);
  connect(this, &QAbstractSlider::valueChanged, this, [this] {
    if (!std::exchange(committingAction_, false)) emit Change();
  });
}

}  // namespace panel
