/*
 * Builds the strip that steps through a finished Timeline and keeps the slider, the counter label
 * and the display in step. Buttons, keys and playing all go through GoTo, which clamps the number,
 * sets the slider with its signals blocked and calls ShowFrame; only the user's own slider moves
 * come in through SliderMoved, which maps a position back to a frame. ShowFrame asks the timeline
 * to replay the frame and, when reading fails, stops playing, disables the strip and emits Failed.
 * Playing is a single-shot timer that PlayNext starts again with each frame's duration. shown_ is
 * 0 until a frame has been shown, normally by Open.
 */
#include "replay/timeline_bar.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "replay/replay_error.h"

namespace replay {
namespace {

const char* GlassText(Glass glass) {
  switch (glass) {
    case Glass::kOn:
      return "on";
    case Glass::kInReset:
      return "held in reset";
    case Glass::kBlank:
      return "display blank";
  }
  return "";
}

constexpr int kMillisecondsPerSecond = 1000;

// 0 gets a name of its own; any other speed is a times sign and the number, so 0.1 reads as times
// 0.1.
QString SpeedName(double speed) {
  if (speed == 0) return QStringLiteral("as fast as drawn");
  return QStringLiteral("\u00D7") + QString::number(speed);
}

}  // namespace

TimelineBar::TimelineBar(Timeline& timeline, int zoom, QWidget* parent)
    : QWidget(parent),
      timeline_(timeline),
      zoom_(zoom),
      slider_(new QSlider(Qt::Horizontal, this)),
      where_(new QLabel(this)),
      play_(new QPushButton(this)),
      speed_(new QComboBox(this)),
      timer_(new QTimer(this)) {
  slider_->setObjectName(QStringLiteral("timeline"));
  // With no frames Timed is false, so the slider gets the range 1 to 1 and PositionOf reads no
  // frame.
  const int frames = std::max(1, timeline_.Frames());
  if (timeline_.Timed()) {
    // Milliseconds from 0 to the last frame's time, rounded: a last frame at 12.3456 s gives
    // 12346.
    slider_->setRange(0, PositionOf(frames));
    slider_->setPageStep(kMillisecondsPerSecond);
    slider_->setToolTip(QStringLiteral("Time from the start of the recording"));
  } else {
    slider_->setRange(1, frames);
    slider_->setPageStep(10);
    slider_->setToolTip(QStringLiteral("Frame"));
  }
  // Without focus here the arrow keys and space stay with the window shortcuts.
  slider_->setFocusPolicy(Qt::NoFocus);
  where_->setObjectName(QStringLiteral("timelineFrame"));
  where_->setTextFormat(Qt::PlainText);
  // The slider over the whole width; under it the buttons and the counter.
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(slider_);
  auto* row = new QHBoxLayout;
  rows->addLayout(row);
  // Each move's target is worked out from shown_ when pressed; one out of range, such as Previous
  // on frame 1, is clamped by GoTo.
  const struct {
    const char* text;
    const char* tip;
    Qt::Key key;
    std::function<int()> target;
  } moves[] = {
      {"|<", "First frame (Home)", Qt::Key_Home, [] { return 1; }},
      {"<", "Previous frame (Left)", Qt::Key_Left, [this] { return shown_ - 1; }},
      {">", "Next frame (Right)", Qt::Key_Right, [this] { return shown_ + 1; }},
      {">|", "Last frame (End)", Qt::Key_End, [this] { return timeline_.Frames(); }},
  };
  for (const auto& move : moves) {
    auto* button = new QPushButton(QString::fromLatin1(move.text), this);
    button->setToolTip(QString::fromLatin1(move.tip));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(button->sizeHint().width());
    // Copied out because moves ends with the constructor while the connections live on.
    const std::function<int()> target = move.target;
    auto go = [this, target] { GoTo(target()); };
    connect(button, &QPushButton::clicked, this, go);
    auto* key = new QShortcut(QKeySequence(move.key), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, go);
    row->addWidget(button);
  }

  // Play and Pause take the same room.
  play_->setObjectName(QStringLiteral("play"));
  play_->setFocusPolicy(Qt::NoFocus);
  play_->setToolTip(QStringLiteral("Play the frames at the recorded pace (Space)"));
  int widest = 0;
  for (const QString& text : {QStringLiteral("Pause"), QStringLiteral("Play")}) {
    play_->setText(text);
    widest = std::max(widest, play_->sizeHint().width());
  }
  play_->setFixedWidth(widest);
  connect(play_, &QPushButton::clicked, this, &TimelineBar::PlayOrPause);
  auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
  space->setContext(Qt::WindowShortcut);
  connect(space, &QShortcut::activated, this, &TimelineBar::PlayOrPause);
  speed_->setObjectName(QStringLiteral("speed"));
  speed_->setFocusPolicy(Qt::NoFocus);
  speed_->setToolTip(QStringLiteral("How fast Play plays, against the recorded pace"));
  for (const double speed : kSpeeds) speed_->addItem(SpeedName(speed), speed);
  speed_->setCurrentIndex(1);
  auto* gif = new QPushButton(QStringLiteral("Save as GIF\u2026"), this);
  gif->setObjectName(QStringLiteral("saveGif"));
  gif->setFocusPolicy(Qt::NoFocus);
  connect(gif, &QPushButton::clicked, this, &TimelineBar::AskAndSaveGif);
  // Single-shot, since PlayNext starts it again with the length of each frame shown.
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &TimelineBar::PlayNext);
  row->addWidget(play_);
  row->addWidget(speed_);
  row->addWidget(where_);
  row->addStretch(1);
  row->addWidget(gif);

  const bool any = timeline_.Frames() > 0;
  setEnabled(any);
  // A strip without frames stays disabled and its slider unconnected, so nothing can ask for a
  // frame.
  if (!any) {
    where_->setText(QStringLiteral("No frame: the shown dots never changed"));
    return;
  }
  // As wide as the widest text it shows.
  const QFontMetrics metrics(where_->font());
  int counterWidth = 0;
  for (int number = 1; number <= timeline_.Frames(); ++number) {
    counterWidth = std::max(counterWidth, metrics.horizontalAdvance(Describe(number)));
  }
  where_->setFixedWidth(counterWidth);
  // Connected only now, so the range set above cannot show a frame.
  connect(slider_, &QSlider::valueChanged, this, &TimelineBar::SliderMoved);
  // A thumb taken by the mouse is the user's: playing stops under it.
  connect(slider_, &QSlider::sliderPressed, this, [this] {
    if (Playing()) PlayOrPause();
  });
}

void TimelineBar::Open() {
  if (timeline_.Frames() == 0) return;
  // LastShownFrame is 0 when nothing was shown; the strip then opens on frame 1.
  GoTo(std::max(1, timeline_.LastShownFrame()));
}

bool TimelineBar::Playing() const { return timer_->isActive(); }

int TimelineBar::PositionOf(int number) const {
  if (!timeline_.Timed()) return number;
  return static_cast<int>(std::lround(*timeline_.At(number).time * kMillisecondsPerSecond));
}

void TimelineBar::GoTo(int number) {
  if (timeline_.Frames() == 0) return;
  number = std::clamp(number, 1, timeline_.Frames());
  {
    // Blocked so that this setValue does not run SliderMoved and show the frame twice.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(PositionOf(number));
  }
  ShowFrame(number);
}

void TimelineBar::SliderMoved(int position) {
  // The thumb stays where it was put; the frame is the last one at or
  // before it.
  int first = 1;
  int last = timeline_.Frames();
  // A binary search with the middle rounded up, so first always advances. Times 0, 0.5 and 1.2 s
  // give positions 0, 500 and 1200; position 900 tries frame 2 (500, kept), then frame 3 (1200,
  // dropped), and ends on frame 2.
  while (first < last) {
    const int middle = (first + last + 1) / 2;
    if (PositionOf(middle) <= position) {
      first = middle;
    } else {
      last = middle - 1;
    }
  }
  // A drag within one frame's span replays nothing.
  if (first != shown_) ShowFrame(first);
}

void TimelineBar::ShowFrame(int number) {
  try {
    timeline_.Show(number);
  } catch (const ReplayError& e) {
    // On failure shown_ and the label keep the last frame that did show.
    timer_->stop();
    setEnabled(false);
    emit Failed(QString::fromLocal8Bit(e.what()));
    return;
  }
  shown_ = number;
  where_->setText(Describe(number));
}

QString TimelineBar::Describe(int number) const {
  const Frame& frame = timeline_.At(number);
  QString text = QStringLiteral("Frame %1 of %2").arg(number).arg(timeline_.Frames());
  if (frame.time) text += QStringLiteral(", %1 s").arg(*frame.time, 0, 'f', 3);
  text += QStringLiteral(", write %1: %2")
              .arg(QString::fromStdString(WithThousands(frame.write)),
                   QString::fromLatin1(GlassText(frame.glass)));
  if (number == timeline_.LastShownFrame()) text += QStringLiteral(" (last picture shown)");
  return text;
}

void TimelineBar::PlayOrPause() {
  if (timeline_.Frames() == 0) return;
  if (Playing()) {
    timer_->stop();
    play_->setText(QStringLiteral("Play"));
    return;
  }
  // From the last frame, Play starts over at frame 1.
  if (shown_ >= timeline_.Frames()) GoTo(1);
  play_->setText(QStringLiteral("Pause"));
  // At speed 0 ShowsFor gives 0 ms, so frames follow as fast as the event loop runs the timer.
  timer_->start(timeline_.ShowsFor(shown_, speed_->currentData().toDouble()));
}

void TimelineBar::PlayNext() {
  GoTo(shown_ + 1);
  // Stops at the last frame, or when ShowFrame failed and disabled the strip; the single-shot
  // timer is then left stopped.
  if (shown_ >= timeline_.Frames() || !isEnabled()) {
    play_->setText(QStringLiteral("Play"));
    return;
  }
  timer_->start(timeline_.ShowsFor(shown_, speed_->currentData().toDouble()));
}

QString TimelineBar::SaveGif(const QString& path) {
  // Pictures leaves the display on the last frame, so the frame shown before is put back
  // afterwards.
  const int shown = shown_;
  std::vector<emulator::TimedDots> pictures;
  try {
    pictures = timeline_.Pictures();
  } catch (const ReplayError& e) {
    return QString::fromLocal8Bit(e.what());
  }
  GoTo(shown);
  return QString::fromLocal8Bit(
      emulator::SaveDotsGif(pictures, zoom_, path.toLocal8Bit().toStdString()));
}

void TimelineBar::AskAndSaveGif() {
  QFileDialog dialog(this, QStringLiteral("Save as GIF"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("Animated GIF (*.gif)")});
  dialog.setDefaultSuffix(QStringLiteral("gif"));
  dialog.selectFile(QStringLiteral("replay.gif"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString error = SaveGif(dialog.selectedFiles().front());
  if (error.isEmpty()) return;
  // The error goes to standard error and to a modal box, as plain text so that a path in it is not
  // read as markup.
  std::cerr << "lcdpanel: " << error.toStdString() << '\n';
  QMessageBox box(QMessageBox::Critical, window()->windowTitle(), error, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace replay
