/*
 * Implements PanelModel. Every method that writes to the port ends with portio::EndOfOperation, so
 * its writes form one operation. A play runs on a single-shot precise timer: Play takes its frames
 * and rate and starts the timer at 0; each PlayFrame sends one frame, moves on and sets the timer
 * for the next; StopPlay ends it. A clock Tick stops a play before it draws, so the clock and a
 * play never write in turn.
 */
#include "panel/panel_model.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "parport/abbreviated.h"
#include "portio/installed_backend.h"

namespace panel {
namespace {

// Sends picture as "Draw" does, one whole operation.
void SendAsDraw(const QImage& picture) {
  ::SendPicture(picture);
  portio::EndOfOperation();
}

}  // namespace

PanelModel::PanelModel(PanelPort port, QObject* parent)
    : QObject(parent),
      port_(std::move(port)),
      timer1_(new QTimer(this)),
      picture_(display::BuiltinPicture()),
      playTimer_(new QTimer(this)),
      clockFace_(display::ClockFace::FromSystem()),
      localeChange_(clockFace_) {
  // The sliders start at their minimums; nothing is sent until the first change.
  for (std::size_t i = 0; i < kParameterCount; ++i) positions_[i] = kParameterRanges[i].minimum;
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(500);
  // Single shot: each PlayFrame sets the wait before the next frame itself.
  playTimer_->setSingleShot(true);
  playTimer_->setTimerType(Qt::PreciseTimer);
  connect(playTimer_, &QTimer::timeout, this, &PanelModel::PlayFrame);
  QCoreApplication::instance()->installEventFilter(&localeChange_);
}

void PanelModel::ChangeParameters(const ParameterPositions& positions) {
  positions_ = positions;
  // The signal goes out before the write, so listeners show the new positions before the port is
  // written.
  emit ParametersChanged();
  ::SendParameters(
      static_cast<std::uint8_t>(positions_[kHvGen]), static_cast<std::uint8_t>(positions_[kVop]),
      static_cast<std::uint8_t>(positions_[kBias]), static_cast<std::uint8_t>(positions_[kTemp]));
  portio::EndOfOperation();
}

void PanelModel::MoveSlider(Parameter parameter, int position) {
  ParameterPositions moved = positions_;
  moved[parameter] = position;
  ChangeParameters(moved);
}

void PanelModel::StartClock() {
  // QTimer::start restarts a running timer; a running clock keeps its pace.
  if (timer1_->isActive()) return;
  timer1_->start();
  emit ClockSwitched(true);
}

void PanelModel::StopClock() {
  if (!timer1_->isActive()) return;
  timer1_->stop();
  emit ClockSwitched(false);
}

void PanelModel::Tick() {
  // A running play ends at the clock's first tick.
  StopPlay();
  ClockTick(picture_, clockFace_);
  emit PictureChanged();
  portio::EndOfOperation();
}

void PanelModel::SetPicture(const QImage& picture) {
  // A still picture drops any animation, so it becomes the one frame a play sends.
  animation_.clear();
  picture_ = picture;
  emit PictureChanged();
}

void PanelModel::SetPicture(const display::LoadedPicture& loaded) {
  SetPicture(loaded.picture);
  // A file with a single frame stays a still picture: animation_ stays empty, and Frames gives
  // picture_ with kUnknownFrameDelay.
  if (loaded.frames.size() > 1) animation_ = loaded.frames;
}

std::vector<display::PictureFrame> PanelModel::Frames() const {
  if (!animation_.empty()) return animation_;
  return {{picture_, display::kUnknownFrameDelay}};
}

void PanelModel::Play(int times) {
  StopClock();
  StopPlay();
  // The frames and rate are taken now, so a later picture or fps= in another list does not change
  // a running play.
  playFrames_ = Frames();
  playingRate_ = settings_.play;
  playNext_ = 0;
  roundsLeft_ = times;
  meter_ = {};
  due_ = FrameRateMeter::Clock::now();
  playing_ = true;
  // A wait of 0 sends the first frame from the event loop, after Play has returned, and not inside
  // the call.
  playTimer_->start(0);
  emit PlaySwitched(true);
}

void PanelModel::PlayFrame() {
  // The last frame has shown its time.
  if (playNext_ == playFrames_.size()) {
    StopPlay();
    return;
  }
  const display::PictureFrame& frame = playFrames_[playNext_];
  const FrameRateMeter::Clock::time_point began = FrameRateMeter::Clock::now();
  SendAsDraw(frame.picture);
  const FrameRateMeter::Clock::time_point ended = FrameRateMeter::Clock::now();
  // For example, fps=25 gives 1 s / 25 = 40 ms; with neither fastest nor a rate, the frame's own
  // delay is used.
  const std::chrono::nanoseconds period =
      playingRate_.fastest ? std::chrono::nanoseconds(0)
      : playingRate_.framesPerSecond > 0
          ? std::chrono::nanoseconds(std::chrono::seconds(1)) / playingRate_.framesPerSecond
          : std::chrono::nanoseconds(frame.delay);
  meter_.Frame(began, ended, period);
  // After the last round's last frame, playNext_ stays past the end.
  if (++playNext_ == playFrames_.size() && (roundsLeft_ == kPlayWithoutEnd || --roundsLeft_ > 0)) {
    playNext_ = 0;
  }
  // Frames keep their pace from the first frame on; one that was sent late
  // is not made up for by sending the next ones early.
  due_ = std::max(due_ + period, ended);
  // Rounded up so that the timer never fires before the frame is due.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due_ - ended);
  playTimer_->start(wait);
}

void PanelModel::StopPlay() {
  // The guard keeps PlaySwitched(false) from going out twice.
  if (!playing_) return;
  playing_ = false;
  playTimer_->stop();
  playFrames_.clear();
  emit PlaySwitched(false);
}

void PanelModel::Stop() {
  StopClock();
  StopPlay();
}

void PanelModel::SendPicture() const { SendAsDraw(picture_); }

void PanelModel::SendText(const QString& text) {
  const display::DrawnText drawn = display::DrawText(text, settings_.text);
  SendAsDraw(drawn.picture);
  if (drawn.cut) {
    emit TextCut(QStringLiteral("text='%1'")
                     .arg(QString::fromStdString(parport::Abbreviated(text.toStdString()))));
  }
}

QString PanelModel::LoadPicture(const QString& path) {
  const display::LoadedPicture loaded = display::LoadPanelPicture(path, dither_);
  // On an error the picture and the animation stay as they were.
  if (loaded.error.isEmpty()) SetPicture(loaded);
  return loaded.error;
}

QString PanelModel::SavePicture(const QString& path) const {
  return display::SavePanelPicture(picture_, path);
}

std::string PanelModel::SaveDisplay(const std::string& path) const {
  // Dereferences display; SaveDisplayFile refuses before calling here when it is null.
  return emulator::SaveDotsPng(port_.display->Controller().Shown(), path);
}

}  // namespace panel
