#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "portio/fault_log.h"

namespace panel {

// Tells of writes lost while the panel runs: on stderr, at most one line a
// second, and in one error box. Reports that come while the box is open update
// it, with how many came and the latest cause, instead of opening more boxes.
// It is the port layer's write-fault handler while it lives.
class WriteFaultReports : public QObject {
  Q_OBJECT

 public:
  // Whether the reports also open the error box: a run without a window
  // has stderr alone.
  enum class ErrorBoxes { kShown, kNone };

  explicit WriteFaultReports(portio::FaultLog::Print print = PrintToStderr,
                             const portio::FaultLog::Clock& clock = std::chrono::steady_clock::now);
  explicit WriteFaultReports(ErrorBoxes boxes);
  ~WriteFaultReports() override;
  WriteFaultReports(const WriteFaultReports&) = delete;
  WriteFaultReports& operator=(const WriteFaultReports&) = delete;

  // The box shows after the running operation has returned.
  void Report(const std::string& message);

  // The run is over: no more boxes; what stderr has not been told yet, and
  // closingNotes, go there now.
  void Finish(const std::vector<std::string>& closingNotes);

  // The box while it is open, else nullptr.
  [[nodiscard]] QMessageBox* OpenBox() const;

 private:
  static void PrintToStderr(const std::string& line);
  void ShowBox();

  portio::FaultLog::Print print_;
  portio::FaultLog log_;
  QPointer<QMessageBox> box_;
  int reportsInBox_ = 0;  // since the box was opened
  std::string latest_;
  bool showPending_ = false;
  bool finished_ = false;
  ErrorBoxes boxes_ = ErrorBoxes::kShown;
};

}  // namespace panel
