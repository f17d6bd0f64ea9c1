#include "panel/replay_window.h"

#include <QMessageBox>

#include "panel/application.h"
#include "replay/recording.h"
#include "replay/replay_progress.h"

namespace panel {

ReplayWindow::ReplayWindow(const std::string& path,
                           const std::optional<replay::PinMap>& signalNames)
    : window_(display_, false) {
  std::unique_ptr<replay::Player> player = replay::OpenRecording(path, signalNames, display_);
  for (const std::string& note : player->Notes()) {
    Application::PrintError(QStringLiteral("note: ") + QString::fromLocal8Bit(note));
  }
  progress_ = new replay::ReplayProgress(std::move(player));
  window_.AddStrip(progress_);
  QObject::connect(progress_, &replay::ReplayProgress::Failed, &window_,
                   [this](const QString& message) {
                     exitCode_ = kExitRefused;
                     Application::PrintError(message);
                     QMessageBox* box = Application::NewErrorBox(message);
                     box->setAttribute(Qt::WA_DeleteOnClose);
                     box->open();
                   });
  window_.adjustSize();
}

void ReplayWindow::Start() { progress_->Start(); }

}  // namespace panel
