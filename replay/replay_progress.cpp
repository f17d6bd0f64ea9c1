#include "replay/replay_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "replay/replay_error.h"

namespace replay {
namespace {

constexpr int kBarSteps = 1000;

QString Size(std::uint64_t bytes) {
  return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1,
                                        QLocale::DataSizeTraditionalFormat);
}

}  // namespace

ReplayProgress::ReplayProgress(std::unique_ptr<Player> player, QWidget* parent,
                               std::size_t sliceBytes, std::chrono::milliseconds turn)
    : QWidget(parent),
      player_(std::move(player)),
      sliceBytes_(sliceBytes),
      turn_(turn),
      name_(QString::fromLocal8Bit(player_->Name())),
      status_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      timer_(new QTimer(this)) {
  status_->setObjectName(QStringLiteral("replayStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  bar_->setObjectName(QStringLiteral("replayProgress"));
  if (player_->BytesTotal() == 0) {
    bar_->setRange(0, 0);  // a pipe: how much is to come is not known
  } else {
    bar_->setRange(0, kBarSteps);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  row->addWidget(status_, 1);
  row->addWidget(bar_, 1);
  layout->addLayout(row);
  for (const std::string& note : player_->Notes()) {
    auto* label = new QLabel(QStringLiteral("Note: ") + QString::fromLocal8Bit(note), this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  ShowProgress();
  connect(timer_, &QTimer::timeout, this, &ReplayProgress::Turn);
}

void ReplayProgress::Start() { timer_->start(0); }

void ReplayProgress::Turn() {
  const auto started = std::chrono::steady_clock::now();
  bool more = true;
  try {
    do {
      more = player_->Play(sliceBytes_);
      if (partPlayed_) partPlayed_(*player_);
    } while (more && std::chrono::steady_clock::now() - started < turn_);
  } catch (const ReplayError& e) {
    timer_->stop();
    bar_->hide();
    const QString message = QString::fromLocal8Bit(e.what());
    status_->setText(QStringLiteral("Stopped: ") + message);
    status_->setStyleSheet(QStringLiteral("QLabel { color: #b3261e; }"));
    emit Failed(message);
    return;
  }
  ShowProgress();
  if (more) return;
  timer_->stop();
  bar_->hide();
  status_->setText(
      QStringLiteral("Replayed %1 to its end: %2.").arg(name_, Size(player_->BytesDone())));
  emit Finished();
}

void ReplayProgress::ShowProgress() {
  const std::uint64_t done = player_->BytesDone();
  const std::uint64_t total = player_->BytesTotal();
  if (total == 0) {
    status_->setText(QStringLiteral("Replaying %1: %2 so far").arg(name_, Size(done)));
    return;
  }
  bar_->setValue(static_cast<int>(std::min(done, total) * kBarSteps / total));
  status_->setText(QStringLiteral("Replaying %1: %2 of %3").arg(name_, Size(done), Size(total)));
}

}  // namespace replay
