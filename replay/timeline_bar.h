#pragma once

#include <QWidget>

#include "replay/timeline.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace replay {

// A strip for the emulated display's window that moves over the frames of a
// played recording: a slider over its time where it has real time (in
// milliseconds, the frame shown being the last one before the thumb) and
// over its frames where not; Home, Previous, Next and End buttons, the same
// on the Home, Left, Right and End keys; Play and Pause, also on the space
// key, at a speed chosen beside it; "Save as GIF..."; and which frame is
// shown, in a label as wide as its longest text, so that nothing moves as
// the text changes. Moving it makes the display show that frame as the
// recording showed it.
class TimelineBar : public QWidget {
  Q_OBJECT

 public:
  // The speeds of Play, as times the recorded pace; 0 is as fast as the
  // frames can be shown.
  static constexpr double kSpeeds[] = {0.1, 1, 10, 0};

  // timeline has been played to its end and must outlive the bar; zoom is
  // the GIF's pixels a dot.
  explicit TimelineBar(Timeline& timeline, int zoom = emulator::kDefaultGifZoom,
                       QWidget* parent = nullptr);

  // Shows the last picture shown, where the bar opens.
  void Open();

  // The frame shown, 1 to the number of frames.
  [[nodiscard]] int Shown() const { return shown_; }
  [[nodiscard]] bool Playing() const;

  // Plays from the frame shown (from the first when the last is shown), or
  // pauses.
  void PlayOrPause();
  // Writes every frame to path as "Save as GIF..." does; the message of what
  // went wrong, or empty.
  [[nodiscard]] QString SaveGif(const QString& path);

 signals:
  // The recording could not be read again to show a frame.
  void Failed(const QString& message);

 private:
  // Where the slider stands for frame number.
  [[nodiscard]] int PositionOf(int number) const;
  void GoTo(int number);
  void SliderMoved(int position);
  void ShowFrame(int number);
  void PlayNext();
  void AskAndSaveGif();
  [[nodiscard]] QString Describe(int number) const;

  Timeline& timeline_;
  int zoom_;
  QSlider* slider_;
  QLabel* where_;
  QPushButton* play_;
  QComboBox* speed_;
  QTimer* timer_;
  int shown_ = 0;
};

}  // namespace replay
