#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace panel {

// Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop, so that they
// end the program through the same orderly exit as closing the window. The
// signal handler only writes a byte to a socket pair; the loop reads it once
// the handler that is running has returned.
class SignalExit : public QObject {
  Q_OBJECT

 public:
  explicit SignalExit(QObject* parent = nullptr);
  ~SignalExit() override;
  SignalExit(const SignalExit&) = delete;
  SignalExit& operator=(const SignalExit&) = delete;

 private:
  void Quit();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace panel
