#include "panel/signal_exit.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <QApplication>
#include <QTimer>
#include <array>
#include <csignal>
#include <stdexcept>

#include "display/display_operations.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"

namespace {

using panel::HoldExitSignals;
using panel::SignalExit;

// Runs the event loop until something quits it; false when it ran 10 s
// without.
bool ExecUntilQuit() {
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
    timedOut = true;
    QCoreApplication::quit();
  });
  watchdog.start(10000);
  QApplication::exec();
  return !timedOut;
}

TEST(SignalExitTest, EachExitSignalEndsTheLoopAfterTheRunningOperation) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    test_support::RecordingBackend recorder;
    const portio::ScopedPortBackend installed(recorder);
    const SignalExit signalExit;
    QTimer::singleShot(0, [signal] {
      std::raise(signal);
      ClearDisplay();
    });
    EXPECT_TRUE(ExecUntilQuit());
    EXPECT_TRUE(signalExit.Received());
    EXPECT_EQ(recorder.writes.size(), 15640U);
  }
}

// What this process has for the exit signals, and puts back when it goes.
class ExitSignalState {
 public:
  ExitSignalState() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      ::sigaction(kSignals[i], nullptr, &actions_[i]);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask_);
  }
  ~ExitSignalState() {
    ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      ::sigaction(kSignals[i], &actions_[i], nullptr);
  }
  ExitSignalState(const ExitSignalState&) = delete;
  ExitSignalState& operator=(const ExitSignalState&) = delete;

  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

 private:
  std::array<struct sigaction, 3> actions_{};
  sigset_t mask_{};
};

// A handler of someone else's, to be found again.
void OtherHandler(int /*signal*/) {}

bool Blocked(int signal) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(SignalExitTest, TakesOverASignalHeldBackAndPutsBackWhatWasThere) {
  const ExitSignalState original;
  struct sigaction other {};
  other.sa_handler = OtherHandler;
  sigemptyset(&other.sa_mask);
  ::sigaction(SIGHUP, &other, nullptr);
  HoldExitSignals();
  std::raise(SIGTERM);  // held back: it waits for SignalExit
  {
    const SignalExit signalExit;
    EXPECT_TRUE(signalExit.Received());
    EXPECT_FALSE(Blocked(SIGTERM));
    EXPECT_TRUE(ExecUntilQuit());
  }
  for (const int signal : ExitSignalState::kSignals) EXPECT_TRUE(Blocked(signal)) << signal;
  struct sigaction hangup {};
  ::sigaction(SIGHUP, nullptr, &hangup);
  EXPECT_EQ(hangup.sa_handler, &OtherHandler);
  struct sigaction pipe {};
  ::sigaction(SIGPIPE, nullptr, &pipe);
  EXPECT_EQ(pipe.sa_handler, SIG_IGN);
  std::signal(SIGPIPE, SIG_DFL);
}

TEST(SignalExitTest, OneAtATime) {
  const SignalExit first;
  EXPECT_THROW(SignalExit second, std::logic_error);
}

}  // namespace
