#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <csignal>

namespace panel {

// SIGTERM, SIGINT and SIGHUP end the program through the same orderly exit as
// closing the window, at whatever moment of the run they come.

// The first thing main does, before any thread starts (threads inherit it):
// holds the exit signals back, so that one coming while the program sets up
// waits until SignalExit takes them over, and ignores SIGPIPE for the rest of
// the process, so that a write into a pipe nobody reads any more fails like
// any other write instead of ending the program.
void HoldExitSignals();

// Lets the exit signals through again with the actions they had, for a run
// that opens no port and no window (help, a headless replay): one held back
// until now ends the program at once, as it would any command-line tool.
void LetExitSignalsThrough();

// Turns the exit signals into a quit of the event loop. The signal handler only
// notes the signal and writes a byte to a socket pair; the loop reads it once
// the handler that is running has returned. One instance at a time.
class SignalExit : public QObject {
  Q_OBJECT

 public:
  // Installs the handler and lets the exit signals through; one held back
  // until now is handled at once. Throws std::system_error when the socket
  // pair cannot be made, leaving the signals as they were; std::logic_error
  // when another instance exists.
  explicit SignalExit(QObject* parent = nullptr);
  // Puts back the signal actions and the signal mask found at construction.
  ~SignalExit() override;
  SignalExit(const SignalExit&) = delete;
  SignalExit& operator=(const SignalExit&) = delete;

  // Whether an exit signal has come since construction.
  [[nodiscard]] bool Received() const;
  // A descriptor that is readable once an exit signal has come, for a wait
  // outside the event loop; reading it is left to the loop.
  [[nodiscard]] int ReadableOnSignal() const;

 private:
  void Quit();

  std::array<int, 2> sockets_{-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, 3> previousActions_{};
  sigset_t previousMask_{};
};

}  // namespace panel
