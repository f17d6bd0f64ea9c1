#include "panel/bus_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include "display/display_operations.h"
#include "panel/bus_names.h"
#include "panel/exit_codes.h"
#include "panel/script_socket.h"
#include "parport/abbreviated.h"
#include "portio/backend_types.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"

namespace panel {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Counts the writes made while it is installed.
class WriteCounter : public portio::PortBackend {
 public:
  void Write(std::uint16_t /*port*/, std::uint8_t /*value*/) override { ++writes_; }
  [[nodiscard]] std::uint64_t Writes() const { return writes_; }

 private:
  std::uint64_t writes_ = 0;
};

// The most writes one operation makes: the whole memory, as cls sends it.
std::uint64_t MostWritesOfAnOperation() {
  WriteCounter counter;
  const portio::ScopedPortBackend counting(counter);
  ClearDisplay();
  return counter.Writes();
}

// The longest one write takes on the port setting port, beyond kWriteAllowance:
// its slowest entry's pace, or one clock of its slowest SPI clock.
nanoseconds SlowestWrite(const std::string& port) {
  std::vector<portio::BackendSpec> entries;
  try {
    entries = portio::ParsePortSetting(port, "the panel's Port");
  } catch (const portio::PortError&) {
    return portio::kLongestPace;
  }
  nanoseconds slowest{0};
  for (const portio::BackendSpec& entry : entries) {
    slowest = std::max(slowest, entry.pace.value_or(nanoseconds{0}));
    if (entry.hz && *entry.hz > 0) {
      slowest = std::max(slowest, nanoseconds{std::chrono::seconds{1}} / *entry.hz);
    }
  }
  return slowest;
}

// What a call is for, as --send tells it when the panel does not answer.
struct CallPurpose {
  std::string waitedFor;  // "to say its port setting"
  std::string ifGone;     // what is known to have run when the panel went away
};

// Makes call to the panel, waiting up to wait; the exit code and, on err, the
// one line why it failed. reply, where given, gets the answer.
int Call(const QDBusConnection& bus, const QDBusMessage& call, milliseconds wait,
         const CallPurpose& purpose, std::ostream& err, QDBusMessage* reply = nullptr) {
  const int timeout =
      static_cast<int>(std::min<milliseconds::rep>(wait.count(), std::numeric_limits<int>::max()));
  const QDBusMessage answer = bus.call(call, QDBus::Block, timeout);
  if (reply != nullptr) *reply = answer;
  if (answer.type() != QDBusMessage::ErrorMessage) return kExitNormal;

  const QString error = answer.errorName();
  const std::string message = answer.errorMessage().toStdString();
  if (error == QLatin1String(kBusUsageError)) {
    err << "lcdpanel: --send: " << message << '\n';
    return kExitUsage;
  }
  if (error == QLatin1String(kBusWritesLost)) {
    err << "lcdpanel: " << message << '\n';
    return kExitPortWritesLost;
  }
  if (error == QLatin1String(kBusBadPicture) || error == QLatin1String(kBusStopped)) {
    err << "lcdpanel: " << message << '\n';
    return kExitRefused;
  }
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    err << "lcdpanel: no panel is running on this session bus; start lcdpanel first.\n";
    return kExitRefused;
  }
  if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
      error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
    // The bus answers for a panel whose connection closed before it did; a
    // panel's own socket closes with it.
    const QDBusConnectionInterface* names = bus.interface();
    if (!bus.isConnected() ||
        (names != nullptr &&
         !names->isServiceRegistered(QString::fromLatin1(kBusService)).value())) {
      err << "lcdpanel: " << purpose.ifGone << ".\n";
    } else {
      err << "lcdpanel: waited "
          << std::chrono::ceil<std::chrono::seconds>(milliseconds{timeout}).count()
          << " s for the panel " << purpose.waitedFor
          << ", and it did not answer: it is stopped (SIGSTOP, a debugger) or hung.\n";
    }
    return kExitRefused;
  }
  err << "lcdpanel: the panel did not take the operations: " << message << '\n';
  return kExitRefused;
}

// A call of method of the panel's interface, or of another interface of its
// object, with arguments.
QDBusMessage PanelCall(const QString& method, const QStringList& arguments,
                       const QString& interface = QString::fromLatin1(kBusInterface)) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath), interface, method);
  for (const QString& argument : arguments) call << argument;
  return call;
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

milliseconds LongestDoWait(std::size_t operations, const std::string& port) {
  const nanoseconds perOperation =
      (SlowestWrite(port) + kWriteAllowance) * MostWritesOfAnOperation();
  return kCallWait + std::chrono::ceil<milliseconds>(perOperation * operations);
}

int SendToRunningPanel(const QString& operations, std::size_t count,
                       const std::optional<std::string>& picture, std::ostream& err) {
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
  // The port's pace tells how long the operations can take.
  const QDBusMessage port =
      PanelCall(QStringLiteral("Get"), {QString::fromLatin1(kBusInterface), QStringLiteral("Port")},
                QStringLiteral("org.freedesktop.DBus.Properties"));
  QDBusMessage portReply;
  const int asked = Call(*bus, port, kCallWait,
                         {"to say its port setting",
                          "the panel went away before taking the operations; none of them ran"},
                         err, &portReply);
  if (asked != kExitNormal) return asked;
  const std::string setting =
      portReply.arguments().value(0).value<QDBusVariant>().variant().toString().toStdString();

  if (picture) {
    const std::filesystem::path absolute = std::filesystem::absolute(*picture).lexically_normal();
    const int loaded =
        Call(*bus,
             PanelCall(QStringLiteral("LoadPicture"),
                       {QFile::decodeName(QByteArray::fromStdString(absolute.string()))}),
             kCallWait,
             {"to load the picture",
              "the panel went away after taking the picture to load; none of the operations ran"},
             err);
    if (loaded != kExitNormal) return loaded;
  }
  return Call(*bus, PanelCall(QStringLiteral("Do"), {operations}), LongestDoWait(count, setting),
              {"to run " + std::to_string(count) +
                   (count == 1 ? " operation, the longest it" : " operations, the longest they") +
                   " can take at its port's pace",
               "the panel went away after taking the operations; some may have run"},
              err);
}

}  // namespace panel
