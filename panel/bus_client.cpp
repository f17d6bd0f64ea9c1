#include "panel/bus_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include "panel/bus_names.h"
#include "panel/exit_codes.h"

namespace panel {
namespace {

// Operations on a slow pace can take minutes; the call waits for them.
constexpr int kLongestCallMs = 60 * 60 * 1000;

}  // namespace

int SendToRunningPanel(const QString& operations, std::ostream& err) {
  // The bus connection runs on the application's event machinery.
  int argc = 1;
  char name[] = "lcdpanel";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);

  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    err << "lcdpanel: there is no session bus to find a running panel on ("
        << bus.lastError().message().toStdString() << ").\n";
    return kExitRefused;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
      QString::fromLatin1(kBusInterface), QStringLiteral("Do"));
  call << operations;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kLongestCallMs);
  if (reply.type() != QDBusMessage::ErrorMessage) return kExitNormal;

  const QString error = reply.errorName();
  const std::string message = reply.errorMessage().toStdString();
  if (error == QLatin1String(kBusUsageError)) {
    err << "lcdpanel: --send: " << message << '\n';
    return kExitUsage;
  }
  if (error == QLatin1String(kBusWritesLost)) {
    err << "lcdpanel: " << message << '\n';
    return kExitPortWritesLost;
  }
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    err << "lcdpanel: no panel is running on this session bus; start lcdpanel first.\n";
    return kExitRefused;
  }
  err << "lcdpanel: the panel did not take the operations: " << message << '\n';
  return kExitRefused;
}

}  // namespace panel
