#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <vector>

#include "panel/panel_operations.h"

class TForm1;

namespace panel {

class SignalExit;

// Runs an operations list on a panel window that need not be shown: each word
// as its control would, one after another on the event loop, so that a
// running clock ticks between them and during a pause. When the list has run
// to its end, the event loop is told to quit, unless its last word started the
// clock: then the clock runs until an exit signal ends the loop.
class ScriptRun : public QObject {
  Q_OBJECT

 public:
  // No word runs once signalExit has received an exit signal.
  ScriptRun(TForm1& form, std::vector<PanelOperation> operations, const SignalExit& signalExit);

  // Runs the first word once the event loop runs; each word queues the next.
  void Start();

  // Whether every word has run and the run ends here, not by a signal.
  [[nodiscard]] bool Completed() const { return completed_; }

 private:
  void RunOn();

  TForm1& form_;
  const SignalExit& signalExit_;
  std::vector<PanelOperation> operations_;
  std::size_t next_ = 0;
  QTimer pause_;
  bool completed_ = false;
};

}  // namespace panel
