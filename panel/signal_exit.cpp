#include "panel/signal_exit.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <csignal>
#include <system_error>

namespace panel {
namespace {

std::array<int, 2> sockets{-1, -1};
constexpr std::array<int, 3> kExitSignals{SIGTERM, SIGINT, SIGHUP};

void OnSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(sockets[0], &byte, 1);
  errno = saved;
}

}  // namespace

SignalExit::SignalExit(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets.data()) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalExit::Quit);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a port write in progress is not cut short
  for (int s : kExitSignals) ::sigaction(s, &action, nullptr);
}

SignalExit::~SignalExit() {
  for (int s : kExitSignals) std::signal(s, SIG_DFL);
  delete notifier_;
  ::close(sockets[0]);
  ::close(sockets[1]);
  sockets = {-1, -1};
}

void SignalExit::Quit() {
  char buffer[16];
  while (::read(sockets[1], buffer, sizeof buffer) > 0) {
  }
  QCoreApplication::quit();
}

}  // namespace panel
