#include "panel/replay_window.h"

#include <QFileInfo>
#include <QMessageBox>

#include "panel/application.h"
#include "replay/recording.h"
#include "replay/replay_progress.h"
#include "replay/timeline_bar.h"

namespace panel {

ReplayWindow::ReplayWindow(const std::string& path,
                           const std::optional<replay::SignalNames>& signalNames, int zoom)
    : window_(display_, false), timeline_(path, signalNames, display_) {
  window_.setWindowTitle(QFileInfo(QString::fromLocal8Bit(path)).fileName() +
                         QStringLiteral(" \u2014 lcdpanel replay"));
  std::unique_ptr<replay::Player> player = replay::OpenRecording(path, signalNames, display_);
  timeline_.PartPlayed(*player);
  for (const std::string& note : player->Notes()) {
    Application::PrintError(QStringLiteral("note: ") + QString::fromLocal8Bit(note));
  }
  progress_ = new replay::ReplayProgress(std::move(player));
  progress_->OnPartPlayed([this](const replay::Player& played) { timeline_.PartPlayed(played); });
  window_.AddStrip(progress_);
  QObject::connect(progress_, &replay::ReplayProgress::Failed, &window_,
                   [this](const QString& message) { Fail(message); });
  QObject::connect(progress_, &replay::ReplayProgress::Finished, &window_, [this, zoom] {
    timeline_.Finish();
    timelineBar_ = new replay::TimelineBar(timeline_, zoom);
    window_.AddStrip(timelineBar_);
    QObject::connect(timelineBar_, &replay::TimelineBar::Failed, &window_,
                     [this](const QString& message) { Fail(message); });
    timelineBar_->Open();
  });
  window_.adjustSize();
}

void ReplayWindow::Fail(const QString& message) {
  exitCode_ = kExitRefused;
  Application::PrintError(message);
  QMessageBox* box = Application::NewErrorBox(message);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void ReplayWindow::Start() { progress_->Start(); }

}  // namespace panel
