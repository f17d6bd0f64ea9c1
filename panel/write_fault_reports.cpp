#include "panel/write_fault_reports.h"

#include <utility>

#include "panel/application.h"
#include "portio/fault_reports.h"

namespace panel {

WriteFaultReports::WriteFaultReports(portio::FaultLog::Print print,
                                     const portio::FaultLog::Clock& clock)
    : print_(std::move(print)), log_(print_, clock) {
  portio::SetWriteFaultHandler([this](const std::string& message) { Report(message); });
}

WriteFaultReports::WriteFaultReports(ErrorBoxes boxes) : WriteFaultReports() { boxes_ = boxes; }

WriteFaultReports::~WriteFaultReports() {
  portio::SetWriteFaultHandler(nullptr);
  delete box_;
}

void WriteFaultReports::Report(const std::string& message) {
  log_.Report(message);
  if (finished_ || boxes_ == ErrorBoxes::kNone) return;
  ++reportsInBox_;
  latest_ = message;
  if (showPending_) return;
  showPending_ = true;
  QMetaObject::invokeMethod(this, &WriteFaultReports::ShowBox, Qt::QueuedConnection);
}

void WriteFaultReports::Finish(const std::vector<std::string>& closingNotes) {
  finished_ = true;
  log_.Finish();
  for (const std::string& note : closingNotes) print_(note);
}

QMessageBox* WriteFaultReports::OpenBox() const {
  return box_ != nullptr && box_->isVisible() ? box_.data() : nullptr;
}

void WriteFaultReports::PrintToStderr(const std::string& line) {
  Application::PrintError(QString::fromStdString(line));
}

void WriteFaultReports::ShowBox() {
  showPending_ = false;
  if (finished_) return;
  if (box_ == nullptr) {
    box_ = Application::NewErrorBox({});
    box_->setWindowModality(Qt::ApplicationModal);
    connect(box_, &QDialog::finished, this, [this] { reportsInBox_ = 0; });
  }
  QString text = QString::fromStdString(latest_);
  if (reportsInBox_ > 1) {
    text += QStringLiteral(
                "\n\n%1 reports of lost writes came while this box was open; it shows "
                "the latest.")
                .arg(reportsInBox_);
  }
  box_->setText(text);
  box_->show();
}

}  // namespace panel
