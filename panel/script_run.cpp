#include "panel/script_run.h"

#include <QCoreApplication>
#include <utility>

#include "panel/panel_model.h"
#include "panel/signal_exit.h"

namespace panel {

ScriptRun::ScriptRun(PanelModel& model, std::vector<OperationWord> words,
                     const SignalExit& signalExit)
    : model_(model), signalExit_(signalExit), words_(std::move(words)) {
  wait_.setSingleShot(true);
  connect(&wait_, &QTimer::timeout, this, &ScriptRun::RunOn);
  connect(model_.Timer1(), &QTimer::timeout, this, [this] { model_.Tick(); });
  // A word after a play of a number of rounds comes once the play has ended.
  connect(&model_, &PanelModel::PlaySwitched, this, [this](bool playing) {
    if (playing || !waitingForPlay_) return;
    waitingForPlay_ = false;
    RunNext();
  });
}

void ScriptRun::Start() {
  model_.StartList();
  RunNext();
}

void ScriptRun::RunNext() {
  QMetaObject::invokeMethod(this, &ScriptRun::RunOn, Qt::QueuedConnection);
}

void ScriptRun::RunOn() {
  if (signalExit_.Received()) return;  // the event loop is ending
  if (next_ == words_.size()) {
    if (words_.empty() || !words_.back().RunsOn()) {
      completed_ = true;
      QCoreApplication::quit();
    }
    return;
  }
  const OperationWord& word = words_[next_++];
  if (word.operation->waits) {
    wait_.start(word.duration);
    return;
  }
  RunOperation(word, model_);
  if (word.WaitsForPlay() && model_.Playing()) {
    waitingForPlay_ = true;
    return;
  }
  // The next word comes from the event loop, as the next click would: a tick
  // that fell due runs first, and an exit signal ends the run in between.
  RunNext();
}

}  // namespace panel
