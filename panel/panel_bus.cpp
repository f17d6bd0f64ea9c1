#include "panel/panel_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QVariantMap>
#include <utility>

#include "display/picture_file.h"
#include "panel/bus_names.h"
#include "panel/panel_operations.h"
#include "panel/tform1.h"
#include "parport/abbreviated.h"
#include "portio/dlportio.h"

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

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const BusParameters& parameters) {
  argument.beginStructure();
  argument << parameters.hvGen << parameters.vop << parameters.bias << parameters.temp;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusParameters& parameters) {
  argument.beginStructure();
  argument >> parameters.hvGen >> parameters.vop >> parameters.bias >> parameters.temp;
  argument.endStructure();
  return argument;
}

std::optional<BusError> DoOperations(TForm1& form, const QString& operations) {
  const ParsedOperations parsed = ParseOperations(operations.toStdString(), PauseWords::kRefused);
  if (!parsed.error.empty()) {
    return BusError{QString::fromLatin1(kBusUsageError), QString::fromStdString(parsed.error)};
  }
  const std::size_t faultsBefore = portio::PortWriteFaultCount();
  for (const PanelOperation& operation : parsed.operations) form.Do(operation);
  if (portio::PortWriteFaultCount() == faultsBefore) return std::nullopt;
  return BusError{QString::fromLatin1(kBusWritesLost),
                  QStringLiteral("the port reported write failures during these operations: the "
                                 "display missed writes (the panel's error box says which)")};
}

std::optional<BusError> LoadPictureFile(TForm1& form, const QString& path) {
  if (std::optional<BusError> error = RelativePath(path)) return error;
  const QString error = form.Image1()->LoadFile(path);
  if (error.isEmpty()) return std::nullopt;
  return BusError{QString::fromLatin1(kBusBadPicture), error};
}

std::optional<BusError> SavePictureFile(const TForm1& form, const QString& path) {
  if (std::optional<BusError> error = RelativePath(path)) return error;
  const QString error = display::SavePanelPicture(form.Image1()->Picture(), path);
  if (error.isEmpty()) return std::nullopt;
  return BusError{QString::fromLatin1(kBusCannotSave), error};
}

PanelBus::PanelBus(TForm1& form, QString port) : form_(form), port_(std::move(port)) {
  qDBusRegisterMetaType<BusParameters>();
  for (QSlider* slider :
       {form_.TrackBar1(), form_.TrackBar2(), form_.TrackBar3(), form_.TrackBar4()}) {
    connect(slider, &QSlider::valueChanged, this,
            [this] { Announce(QStringLiteral("Parameters"), QVariant::fromValue(Parameters())); });
  }
  connect(&form_, &TForm1::ClockSwitched, this,
          [this](bool running) { Announce(QStringLiteral("ClockRunning"), running); });
}

QString PanelBus::Offer(QDBusConnection bus) {
  const QString unreachable = QStringLiteral("; the panel runs, but scripts cannot drive it.");
  if (!bus.isConnected()) {
    return QStringLiteral("there is no session bus (") + bus.lastError().message() + ')' +
           unreachable;
  }
  if (!bus.registerObject(QString::fromLatin1(kBusPath), this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
    return QStringLiteral("the session bus refused the panel's object") + unreachable;
  }
  if (!bus.registerService(QString::fromLatin1(kBusService))) {
    bus.unregisterObject(QString::fromLatin1(kBusPath));
    return QStringLiteral("another panel has the name ") + QString::fromLatin1(kBusService) +
           QStringLiteral(" on the session bus") + unreachable;
  }
  bus_ = bus;
  return {};
}

BusParameters PanelBus::Parameters() const {
  return {static_cast<uchar>(form_.TrackBar1()->value()),
          static_cast<uchar>(form_.TrackBar2()->value()),
          static_cast<uchar>(form_.TrackBar3()->value()),
          static_cast<uchar>(form_.TrackBar4()->value())};
}

bool PanelBus::ClockRunning() const { return form_.Timer1()->isActive(); }

void PanelBus::Do(const QString& operations) { Answer(DoOperations(form_, operations)); }

void PanelBus::LoadPicture(const QString& path) { Answer(LoadPictureFile(form_, path)); }

void PanelBus::SavePicture(const QString& path) { Answer(SavePictureFile(form_, path)); }

void PanelBus::Answer(const std::optional<BusError>& error) {
  if (error && calledFromDBus()) sendErrorReply(error->name, error->message);
}

void PanelBus::Announce(const QString& property, const QVariant& value) {
  if (!bus_) return;
  QDBusMessage changed = QDBusMessage::createSignal(
      QString::fromLatin1(kBusPath), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  changed << QString::fromLatin1(kBusInterface) << QVariantMap{{property, value}} << QStringList();
  bus_->send(changed);
}

}  // namespace panel
