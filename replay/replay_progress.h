#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "replay/recording.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace replay {

// A strip for the emulated display's window that plays a recording into the
// display from the event loop and says how far it got: the file and a
// progress bar while it plays, then that it played to the end, or where it
// stopped and why. Each turn of the event loop plays slices of the file until
// the turn has had its share of time, so the window stays responsive and is
// redrawn as the recording goes in.
class ReplayProgress : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::size_t kSliceBytes = std::size_t{64} << 10;
  static constexpr std::chrono::milliseconds kTurn{20};

  // Plays player, sliceBytes of the file at a time, for about turn per turn
  // of the event loop (at least one slice).
  explicit ReplayProgress(std::unique_ptr<Player> player, QWidget* parent = nullptr,
                          std::size_t sliceBytes = kSliceBytes,
                          std::chrono::milliseconds turn = kTurn);

  // Starts playing once the event loop runs.
  void Start();

  // partPlayed is called with the player after every part it played.
  void OnPartPlayed(std::function<void(const Player&)> partPlayed) {
    partPlayed_ = std::move(partPlayed);
  }

 signals:
  // The whole recording was played.
  void Finished();
  // The recording cannot be played on; message names the file, the line and
  // what was wrong there.
  void Failed(const QString& message);

 private:
  void Turn();
  void ShowProgress();

  std::unique_ptr<Player> player_;
  std::function<void(const Player&)> partPlayed_;
  std::size_t sliceBytes_;
  std::chrono::milliseconds turn_;
  QString name_;
  QLabel* status_;
  QProgressBar* bar_;
  QTimer* timer_;
};

}  // namespace replay
