#include "panel/bus_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <cstdlib>
#include <filesystem>

#include "panel/bus_names.h"
#include "panel/exit_codes.h"
#include "panel/script_socket.h"
#include "parport/abbreviated.h"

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

// The connection to the running panel: the session bus where the panel has
// its name there, else the private bus of a panel that has no session bus.
// Where neither has it, nullopt, and tried says what was tried and why it
// failed.
std::optional<QDBusConnection> PanelConnection(std::string& tried) {
  QDBusConnection session = QDBusConnection::sessionBus();
  if (!session.isConnected()) {
    tried = "there is no session bus (" + session.lastError().message().toStdString() + ")";
  } else if (session.interface()->isServiceRegistered(QString::fromLatin1(kBusService))) {
    return session;
  } else {
    tried = std::string("nobody has the name ") + kBusService + " on the session bus";
  }
  const ScriptFolder folder = FindScriptFolder(std::getenv("XDG_RUNTIME_DIR"), false);
  if (!folder.refusal.empty()) {
    tried += ", and there is no socket of a panel's own to try (" + folder.refusal + ")";
    return std::nullopt;
  }
  QDBusConnection peer = QDBusConnection::connectToPeer(
      QString::fromLocal8Bit(SocketAddress(folder.Socket())), QStringLiteral("lcdpanel-panel"));
  if (peer.isConnected()) return peer;
  tried += ", and nobody answers at " + parport::Abbreviated(folder.Socket().string()) + " (" +
           peer.lastError().message().toStdString() + ")";
  return std::nullopt;
}

}  // namespace

int SendToRunningPanel(const QString& operations, const std::optional<std::string>& picture,
                       std::ostream& err) {
  // The bus connection runs on the application's event machinery.
  int argc = 1;
  char name[] = "lcdpanel";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);

  std::string tried;
  const std::optional<QDBusConnection> bus = PanelConnection(tried);
  if (!bus) {
    err << "lcdpanel: no running panel to reach: " << tried << "; start lcdpanel first.\n";
    return kExitRefused;
  }
  if (picture) {
    const std::filesystem::path absolute = std::filesystem::absolute(*picture).lexically_normal();
    const int loaded = Call(*bus, QStringLiteral("LoadPicture"),
                            QFile::decodeName(QByteArray::fromStdString(absolute.string())), err);
    if (loaded != kExitNormal) return loaded;
  }
  return Call(*bus, QStringLiteral("Do"), operations, err);
}

}  // namespace panel
