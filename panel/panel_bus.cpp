/*
 * Carries the panel's bus interface. The free functions do the work against a PanelModel and
 * return a BusError or nothing; PanelBus's slots hand that result to Answer, which turns it into a
 * D-Bus error reply. PanelBus keeps the connections it is offered on: the session bus, through
 * Offer, and each script's private connection, through Serve. When the model tells of a parameter
 * or clock change, it sends PropertiesChanged on each of them, letting closed ones go first.
 * announced_ holds the positions last announced, so only the parameters that differ are sent.
 */
#include "panel/panel_bus.h"

#include <QDBusMessage>
#include <QDir>
#include <array>
#include <utility>

#include "panel/bus_names.h"
#include "panel/operation_words.h"
#include "panel_adaptor.h"
#include "parport/abbreviated.h"
#include "portio/fault_reports.h"

namespace panel {
namespace {

// The panel reads and writes files where it runs, so a path relative to the
// caller's folder would name another file.
std::optional<BusError> RelativePath(const QString& path) {
  if (QDir::isAbsolutePath(path)) return std::nullopt;
  return BusError{QString::fromLatin1(kBusUsageError),
                  QStringLiteral("'%1' is not an absolute path: the panel runs in a folder of its "
                                 "own, so give the whole path.")
                      .arg(QString::fromStdString(parport::Abbreviated(path.toStdString())))};
}

// The properties of the four parameters, in the order of Parameter.
constexpr std::array<const char*, kParameterCount> kParameterProperties{"HvGen", "Vop", "Bias",
                                                                        "Temp"};

}  // namespace

std::optional<BusError> DoOperations(PanelModel& model, const QString& operations,
                                     const std::function<bool()>& stopped) {
  // A list that does not parse is refused before any of its operations runs.
  const ParsedOperations parsed = ParseOperations(operations.toStdString(), ListFor::kRunningPanel);
  if (!parsed.error.empty()) {
    return BusError{QString::fromLatin1(kBusUsageError), QString::fromStdString(parsed.error)};
  }
  // Only faults counted from here on belong to this call; those from earlier calls or clicks do
  // not.
  const std::size_t faultsBefore = portio::PortWriteFaultCount();
  // An exit signal ends the list between two operations, as it ends --do;
  // the event loop then ends the panel in order. A play goes on after the
  // call has returned, frame by frame between other calls and clicks.
  const ListRun run = RunList(parsed.words, model, stopped);
  // RunList runs nothing when a word is refused, so the panel stays as it was.
  if (!run.refused.empty()) {
    return BusError{QString::fromLatin1(kBusUsageError), QString::fromStdString(run.refused)};
  }
  // ran falls short only when stopped broke the list; stopped after 2 of 5 words, the message says
  // "after 2 of 5".
  if (run.ran < parsed.words.size()) {
    return BusError{QString::fromLatin1(kBusStopped),
                    QStringLiteral("the panel was stopped by an exit signal after %1 of %2 "
                                   "operations; the rest did not run")
                        .arg(run.ran)
                        .arg(parsed.words.size())};
  }
  // Lost writes are reported after the whole list has run; its operations stay done.
  if (portio::PortWriteFaultCount() == faultsBefore) return std::nullopt;
  return BusError{QString::fromLatin1(kBusWritesLost),
                  QStringLiteral("the port reported write failures during these operations: the "
                                 "display missed writes (the panel's error box says which)")};
}

std::optional<BusError> LoadPictureFile(PanelModel& model, const QString& path) {
  if (std::optional<BusError> error = RelativePath(path)) return error;
  const QString error = model.LoadPicture(path);
  if (error.isEmpty()) return std::nullopt;
  return BusError{QString::fromLatin1(kBusBadPicture), error};
}

std::optional<BusError> SavePictureFile(const PanelModel& model, const QString& path) {
  if (std::optional<BusError> error = RelativePath(path)) return error;
  const QString error = model.SavePicture(path);
  if (error.isEmpty()) return std::nullopt;
  return BusError{QString::fromLatin1(kBusCannotSave), error};
}

std::optional<BusError> SaveDisplayFile(const PanelModel& model, const QString& path) {
  if (std::optional<BusError> error = RelativePath(path)) return error;
  if (model.Port().display == nullptr) {
    return BusError{QString::fromLatin1(kBusBadPort),
                    QStringLiteral("the port setting %1 has no emulated display to save; start "
                                   "the panel with one, such as --port emulator.")
                        .arg(QString::fromLocal8Bit(model.Port().opened))};
  }
  // The path goes to the model in the local file-name encoding, as the file system spells it.
  const std::string error = model.SaveDisplay(QFile::encodeName(path).toStdString());
  if (error.empty()) return std::nullopt;
  return BusError{QString::fromLatin1(kBusCannotSave), QString::fromLocal8Bit(error)};
}

PanelBus::PanelBus(PanelModel& model, std::function<bool()> stopped)
    : model_(model), stopped_(std::move(stopped)), announced_(model.Positions()) {
  // The adaptor becomes a child of this object and relays the interface's calls to the slots and
  // properties below.
  new PanelAdaptor(this);
  connect(&model_, &PanelModel::ParametersChanged, this, &PanelBus::AnnounceParameters);
  connect(&model_, &PanelModel::ClockSwitched, this, [this](bool running) {
    Announce({{QStringLiteral("ClockRunning"), running}});
  });
}

QString PanelBus::Offer(QDBusConnection bus) {
  const QString unreachable = QStringLiteral("; ") + QString::fromLatin1(kScriptsCannotDriveIt);
  // The object is registered before the name. If the name is taken, the object is unregistered
  // again, so the bus is left as it was found.
  if (!bus.registerObject(QString::fromLatin1(kBusPath), this)) {
    return QStringLiteral("the session bus refused the panel's object") + unreachable;
  }
  if (!bus.registerService(QString::fromLatin1(kBusService))) {
    bus.unregisterObject(QString::fromLatin1(kBusPath));
    return QStringLiteral("another panel has the name ") + QString::fromLatin1(kBusService) +
           QStringLiteral(" on the session bus") + unreachable;
  }
  // The bus is kept only once both object and name are registered.
  buses_.push_back(bus);
  return {};
}

void PanelBus::Serve(const QDBusConnection& peer) {
  LetClosedBusesGo();
  QDBusConnection connection = peer;
  // A copy is needed because registerObject is not const; a peer whose registration fails is not
  // kept, so no announcement goes to it.
  if (connection.registerObject(QString::fromLatin1(kBusPath), this)) buses_.push_back(connection);
}

QString PanelBus::Port() const { return QString::fromLocal8Bit(model_.Port().opened); }

uchar PanelBus::Position(Parameter parameter) const {
  return static_cast<uchar>(model_.Positions()[parameter]);
}

void PanelBus::Do(const QString& operations) { Answer(DoOperations(model_, operations, stopped_)); }

void PanelBus::LoadPicture(const QString& path) { Answer(LoadPictureFile(model_, path)); }

void PanelBus::SavePicture(const QString& path) { Answer(SavePictureFile(model_, path)); }

void PanelBus::SaveDisplay(const QString& path) { Answer(SaveDisplayFile(model_, path)); }

void PanelBus::Answer(const std::optional<BusError>& error) {
  // When a slot is called directly and not from the bus, calledFromDBus is false and the error is
  // dropped.
  if (error && calledFromDBus()) sendErrorReply(error->name, error->message);
}

void PanelBus::AnnounceParameters() {
  QVariantMap changed;
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    // Only positions that differ from the last announcement go into changed.
    if (model_.Positions()[i] == announced_[i]) continue;
    changed.insert(QString::fromLatin1(kParameterProperties[i]),
                   QVariant::fromValue(Position(static_cast<Parameter>(i))));
  }
  // All four are taken, the unchanged ones too, so the next call compares with what the bus now
  // holds.
  announced_ = model_.Positions();
  // ChangeParameters signals even when no position moved; changed is then empty and nothing is
  // sent.
  if (!changed.isEmpty()) Announce(changed);
}

void PanelBus::LetClosedBusesGo() {
  const QString session = QDBusConnection::sessionBus().name();
  std::erase_if(buses_, [&session](const QDBusConnection& bus) {
    if (bus.isConnected()) return false;
    // disconnectFromPeer is for private connections; the session bus connection is only dropped
    // from the list.
    if (bus.name() != session) QDBusConnection::disconnectFromPeer(bus.name());
    return true;
  });
}

void PanelBus::Announce(const QVariantMap& changed) {
  LetClosedBusesGo();
  QDBusMessage message = QDBusMessage::createSignal(
      QString::fromLatin1(kBusPath), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  // PropertiesChanged carries the interface name, the map of changed properties and an empty list
  // of invalidated ones.
  message << QString::fromLatin1(kBusInterface) << changed << QStringList();
  for (const QDBusConnection& bus : buses_) bus.send(message);
}

}  // namespace panel
