#include "panel/bus_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <filesystem>

#include "panel/bus_names.h"
#include "panel/exit_codes.h"

namespace panel {
namespace {

// Operations on a slow pace can take minutes; the call waits for them.
constexpr int kLongestCallMs = 60 * 60 * 1000;

// Calls method of the panel with argument; the exit code and, on err, the one
// line why it failed.
int Call(const QDBusConnection& bus, const QString& method, const QString& argument,
         std::ostream& err) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusService),
                                                     QString::fromLatin1(kBusPath),
                                                     QString::fromLatin1(kBusInterface), method);
  call << argument;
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
  if (error == QLatin1String(kBusBadPicture)) {
    err << "lcdpanel: " << message << '\n';
    return kExitRefused;
  }
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    err << "lcdpanel: no panel is running on this session bus; start lcdpanel first.\n";
    return kExitRefused;
  }
  err << "lcdpanel: the panel did not take the operations: " << message << '\n';
  return kExitRefused;
}

}  // namespace

int SendToRunningPanel(const QString& operations, const std::optional<std::string>& picture,
                       std::ostream& err) {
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
  if (picture) {
    const std::filesystem::path absolute = std::filesystem::absolute(*picture).lexically_normal();
    const int loaded = Call(bus, QStringLiteral("LoadPicture"),
                            QFile::decodeName(QByteArray::fromStdString(absolute.string())), err);
    if (loaded != kExitNormal) return loaded;
  }
  return Call(bus, QStringLiteral("Do"), operations, err);
}

}  // namespace panel
