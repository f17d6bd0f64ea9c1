#include "panel/script_run.h"

#include <QCoreApplication>
#include <utility>

#include "panel/signal_exit.h"
#include "panel/tform1.h"

namespace panel {

ScriptRun::ScriptRun(TForm1& form, std::vector<PanelOperation> operations,
                     const SignalExit& signalExit)
    : form_(form), signalExit_(signalExit), operations_(std::move(operations)) {
  pause_.setSingleShot(true);
  connect(&pause_, &QTimer::timeout, this, &ScriptRun::RunOn);
}

void ScriptRun::Start() {
  QMetaObject::invokeMethod(this, &ScriptRun::RunOn, Qt::QueuedConnection);
}

void ScriptRun::RunOn() {
  if (signalExit_.Received()) return;  // the event loop is ending
  if (next_ == operations_.size()) {
    if (operations_.empty() || operations_.back().control != PanelOperation::Control::kTime) {
      completed_ = true;
      QCoreApplication::quit();
    }
    return;
  }
  const PanelOperation& operation = operations_[next_++];
  if (operation.control == PanelOperation::Control::kPause) {
    pause_.start(operation.pause);
    return;
  }
  form_.Do(operation);
  // The next word comes from the event loop, as the next click would: a tick
  // that fell due runs first, and an exit signal ends the run in between.
  Start();
}

}  // namespace panel
