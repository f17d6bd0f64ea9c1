#include "replay/timeline_bar.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QString>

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

}  // namespace

TimelineBar::TimelineBar(Timeline& timeline, QWidget* parent)
    : QWidget(parent),
      timeline_(timeline),
      slider_(new QSlider(Qt::Horizontal, this)),
      where_(new QLabel(this)) {
  slider_->setObjectName(QStringLiteral("timeline"));
  slider_->setRange(1, std::max(1, timeline_.Frames()));
  slider_->setPageStep(10);
  where_->setObjectName(QStringLiteral("timelineFrame"));
  where_->setTextFormat(Qt::PlainText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  const struct {
    const char* text;
    const char* tip;
    Qt::Key key;
    std::function<int()> target;
  } moves[] = {
      {"|<", "First frame (Home)", Qt::Key_Home, [] { return 1; }},
      {"<", "Previous frame (Left)", Qt::Key_Left, [this] { return slider_->value() - 1; }},
      {">", "Next frame (Right)", Qt::Key_Right, [this] { return slider_->value() + 1; }},
      {">|", "Last frame (End)", Qt::Key_End, [this] { return slider_->maximum(); }},
  };
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    const auto& move = moves[i];
    auto* button = new QPushButton(QString::fromLatin1(move.text), this);
    button->setToolTip(QString::fromLatin1(move.tip));
    button->setFocusPolicy(Qt::NoFocus);
    const std::function<int()> target = move.target;
    auto go = [this, target] { slider_->setValue(target()); };
    connect(button, &QPushButton::clicked, this, go);
    auto* key = new QShortcut(QKeySequence(move.key), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, go);
    row->addWidget(button);
    if (i == 1) row->addWidget(slider_, 1);
  }
  row->addWidget(where_);
  const bool any = timeline_.Frames() > 0;
  setEnabled(any);
  if (!any) {
    where_->setText(QStringLiteral("No frame: the shown dots never changed"));
    return;
  }
  connect(slider_, &QSlider::valueChanged, this, &TimelineBar::ShowFrame);
}

void TimelineBar::Open() {
  if (timeline_.Frames() == 0) return;
  const int opening = std::max(1, timeline_.LastShownFrame());
  if (slider_->value() == opening) {
    ShowFrame(opening);  // no change of value to show it
  } else {
    slider_->setValue(opening);
  }
}

int TimelineBar::Shown() const { return slider_->value(); }

void TimelineBar::ShowFrame(int number) {
  try {
    timeline_.Show(number);
  } catch (const ReplayError& e) {
    setEnabled(false);
    emit Failed(QString::fromLocal8Bit(e.what()));
    return;
  }
  const Frame& frame = timeline_.At(number);
  QString text = QStringLiteral("Frame %1 of %2, write %3: %4")
                     .arg(number)
                     .arg(timeline_.Frames())
                     .arg(QString::fromStdString(WithThousands(frame.write)),
                          QString::fromLatin1(GlassText(frame.glass)));
  if (number == timeline_.LastShownFrame()) text += QStringLiteral(" (last picture shown)");
  where_->setText(text);
}

}  // namespace replay
