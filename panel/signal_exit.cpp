#include "panel/signal_exit.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "portio/pacer.h"

namespace panel {
namespace {

constexpr std::array<int, 3> kExitSignals{SIGTERM, SIGINT, SIGHUP};

// What the signal handler reaches, set while the one SignalExit exists.
const SignalExit* instance = nullptr;
int wakeSocket = -1;
volatile std::sig_atomic_t received = 0;

void OnSignal(int /*signal*/) {
  const int saved = errno;
  received = 1;
  // An operation that takes long at a slow pace ends at its next write.
  portio::RequestStop();
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeSocket, &byte, 1);
  errno = saved;
}

sigset_t ExitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kExitSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void HoldExitSignals() {
  const sigset_t exitSignals = ExitSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &exitSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void LetExitSignalsThrough() {
  const sigset_t exitSignals = ExitSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &exitSignals, nullptr);
}

SignalExit::SignalExit(QObject* parent) : QObject(parent) {
  if (instance != nullptr) {
    throw std::logic_error("SignalExit exists already; there is one at a time");
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_.data()) != 0) {
    throw std::system_error(
        errno, std::generic_category(),
        "cannot set up the handling of SIGTERM, SIGINT and SIGHUP (socketpair)");
  }
  instance = this;
  wakeSocket = sockets_[0];
  received = 0;
  notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalExit::Quit);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a port write in progress is not cut short
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    ::sigaction(kExitSignals[i], &action, &previousActions_[i]);
  }
  const sigset_t exitSignals = ExitSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &exitSignals, &previousMask_);
}

SignalExit::~SignalExit() {
  // The mask first: where the signals were held before, one coming now waits
  // instead of meeting the action put back.
  ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    ::sigaction(kExitSignals[i], &previousActions_[i], nullptr);
  }
  delete notifier_;
  ::close(sockets_[0]);
  ::close(sockets_[1]);
  wakeSocket = -1;
  instance = nullptr;
}

bool SignalExit::Received() const { return received != 0; }

int SignalExit::ReadableOnSignal() const { return sockets_[1]; }

void SignalExit::Quit() {
  char buffer[16];
  while (::read(sockets_[1], buffer, sizeof buffer) > 0) {
  }
  QCoreApplication::quit();
}

}  // namespace panel
