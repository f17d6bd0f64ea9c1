#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

class TForm1;

namespace panel {

// The four slider positions as the bus carries them, a (yyyy).
struct BusParameters {
  uchar hvGen = 0;
  uchar vop = 0;
  uchar bias = 0;
  uchar temp = 0;
};
QDBusArgument& operator<<(QDBusArgument& argument, const BusParameters& parameters);
const QDBusArgument& operator>>(const QDBusArgument& argument, BusParameters& parameters);

// Why a call was refused: a D-Bus error name and the message the command line
// or the error box would give.
struct BusError {
  QString name;
  QString message;
};

// What the calls do to the window, without the bus: each leaves everything as
// it was when it refuses.
std::optional<BusError> DoOperations(TForm1& form, const QString& operations);
std::optional<BusError> LoadPictureFile(TForm1& form, const QString& path);
std::optional<BusError> SavePictureFile(const TForm1& form, const QString& path);

// The running panel on the session bus, as org.lcdpanel.lcdpanel: scripts run
// the panel's operations, load and save its picture and read its settings,
// each call on the window's thread between two clicks or ticks, so the window
// shows it as if done by hand. Only the session bus is used, whose daemon
// admits this user alone.
class PanelBus : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.lcdpanel.lcdpanel.Panel")
  Q_PROPERTY(panel::BusParameters Parameters READ Parameters)
  Q_PROPERTY(bool ClockRunning READ ClockRunning)
  Q_PROPERTY(QString Port READ Port)

 public:
  // port is the setting in force, as Port tells it.
  PanelBus(TForm1& form, QString port);

  // Offers the panel on bus. Returns the one line stderr is to say when it
  // cannot be reached there, else empty.
  QString Offer(QDBusConnection bus);

  [[nodiscard]] BusParameters Parameters() const;
  [[nodiscard]] bool ClockRunning() const;
  [[nodiscard]] QString Port() const { return port_; }

 public slots:
  void Do(const QString& operations);
  void LoadPicture(const QString& path);
  void SavePicture(const QString& path);

 private:
  void Answer(const std::optional<BusError>& error);
  void Announce(const QString& property, const QVariant& value);

  TForm1& form_;
  QString port_;
  std::optional<QDBusConnection> bus_;
};

}  // namespace panel

Q_DECLARE_METATYPE(panel::BusParameters)
