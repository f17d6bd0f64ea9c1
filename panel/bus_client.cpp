#include "panel/bus_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "display/display_operations.h"
#include "panel/bus_names.h"
#include "panel/exit_codes.h"
#include "panel/operation_words.h"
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
    // The bus answers for a panel whose connection closed before it did.
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kBusService)).value()) {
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

QDBusMessage PanelCall(const QString& method, const QString& argument) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusService),
                                                     QString::fromLatin1(kBusPath),
                                                     QString::fromLatin1(kBusInterface), method);
  call << argument;
  return call;
}

}  // namespace

milliseconds LongestDoWait(std::size_t operations, const std::string& port) {
  const nanoseconds perOperation =
      (SlowestWrite(port) + kWriteAllowance) * MostWritesOfAnOperation();
  return kCallWait + std::chrono::ceil<milliseconds>(perOperation * operations);
}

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
  // The port's pace tells how long the operations can take.
  QDBusMessage port = QDBusMessage::createMethodCall(
      QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  port << QString::fromLatin1(kBusInterface) << QStringLiteral("Port");
  QDBusMessage portReply;
  const int asked = Call(bus, port, kCallWait,
                         {"to say its port setting",
                          "the panel went away before taking the operations; none of them ran"},
                         err, &portReply);
  if (asked != kExitNormal) return asked;
  const std::string setting =
      portReply.arguments().value(0).value<QDBusVariant>().variant().toString().toStdString();

  if (picture) {
    const std::filesystem::path absolute = std::filesystem::absolute(*picture).lexically_normal();
    const int loaded =
        Call(bus,
             PanelCall(QStringLiteral("LoadPicture"),
                       QFile::decodeName(QByteArray::fromStdString(absolute.string()))),
             kCallWait,
             {"to load the picture",
              "the panel went away after taking the picture to load; none of the operations ran"},
             err);
    if (loaded != kExitNormal) return loaded;
  }
  const std::size_t count =
      ParseOperations(operations.toStdString(), ListFor::kRunningPanel).words.size();
  return Call(bus, PanelCall(QStringLiteral("Do"), operations), LongestDoWait(count, setting),
              {"to run " + std::to_string(count) +
                   (count == 1 ? " operation, the longest it" : " operations, the longest they") +
                   " can take at its port's pace",
               "the panel went away after taking the operations; some may have run"},
              err);
}

}  // namespace panel
