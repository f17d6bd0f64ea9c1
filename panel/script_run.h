#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <vector>

#include "panel/panel_operations.h"

namespace panel {

class PanelModel;
class SignalExit;

// Runs an operations list on a panel model, without a window: each word as
// its control would, one after another on the event loop, so that a running
// clock ticks between them and while a word waits. When the list has run to
// its end, the event loop is told to quit, unless its last word runs on (the
// clock it started, a play without end): then the run goes on until an exit
// signal ends the loop. A play of a number of rounds holds the list until it
// ends, as a pause does; the other words run while a play goes on.
class ScriptRun : public QObject {
  Q_OBJECT

 public:
  // The model's clock ticks while the run lives. No word runs once
  // signalExit has received an exit signal.
  ScriptRun(PanelModel& model, std::vector<OperationWord> words, const SignalExit& signalExit);

  // Runs the first word once the event loop runs, from the list settings'
  // defaults; each word queues the next.
  void Start();

  // Whether every word has run and the run ends here, not by a signal.
  [[nodiscard]] bool Completed() const { return completed_; }

 private:
  void RunNext();
  void RunOn();

  PanelModel& model_;
  const SignalExit& signalExit_;
  std::vector<OperationWord> words_;
  std::size_t next_ = 0;
  QTimer wait_;
  bool waitingForPlay_ = false;
  bool completed_ = false;
};

}  // namespace panel
