#pragma once

#include <QWidget>

#include "replay/timeline.h"

class QLabel;
class QPushButton;
class QSlider;

namespace replay {

// A strip for the emulated display's window that moves over the frames of a
// played recording: a slider by frame, Home, Previous, Next and End buttons,
// the same on the Home, Left, Right and End keys, and which frame is shown.
// Moving it makes the display show that frame as the recording showed it.
class TimelineBar : public QWidget {
  Q_OBJECT

 public:
  // timeline has been played to its end and must outlive the bar.
  explicit TimelineBar(Timeline& timeline, QWidget* parent = nullptr);

  // Shows the last picture shown, where the bar opens.
  void Open();

  // The frame shown, 1 to the number of frames.
  [[nodiscard]] int Shown() const;

 signals:
  // The recording could not be read again to show a frame.
  void Failed(const QString& message);

 private:
  void ShowFrame(int number);

  Timeline& timeline_;
  QSlider* slider_;
  QLabel* where_;
};

}  // namespace replay
