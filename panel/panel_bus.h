#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "panel/panel_model.h"

namespace panel {

// How a line about where scripts reach the panel ends when they reach it
// nowhere.
inline constexpr char kScriptsCannotDriveIt[] = "the panel runs, but scripts cannot drive it.";

// Why a call was refused: a D-Bus error name and the message the command line
// or the error box would give.
struct BusError {
  QString name;
  QString message;
};

// What the calls do to the panel, without the bus: each leaves everything as
// it was when it refuses. DoOperations asks stopped, where given, before each
// operation, and ends the list where it says the panel is ending.
std::optional<BusError> DoOperations(PanelModel& model, const QString& operations,
                                     const std::function<bool()>& stopped = {});
std::optional<BusError> LoadPictureFile(PanelModel& model, const QString& path);
std::optional<BusError> SavePictureFile(const PanelModel& model, const QString& path);
std::optional<BusError> SaveDisplayFile(const PanelModel& model, const QString& path);

// The running panel on the session bus, as org.lcdpanel.lcdpanel: scripts run
// the panel's operations, load and save its picture, save what the emulated
// display shows and read its settings, each call on the window's thread
// between two clicks or ticks, so the window shows it as if done by hand. The
// interface is data/org.lcdpanel.lcdpanel.Panel.xml, whose adaptor calls the
// members below. It is offered on the session bus, whose daemon admits this
// user alone, or on a private bus that admits this user alone too.
class PanelBus : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_PROPERTY(uchar HvGen READ HvGen)
  Q_PROPERTY(uchar Vop READ Vop)
  Q_PROPERTY(uchar Bias READ Bias)
  Q_PROPERTY(uchar Temp READ Temp)
  Q_PROPERTY(bool ClockRunning READ ClockRunning)
  Q_PROPERTY(QString Port READ Port)

 public:
  // stopped tells whether an exit signal has come, which ends a Do between
  // two operations.
  PanelBus(PanelModel& model, std::function<bool()> stopped);

  // Offers the panel on bus, which is connected. Returns the one line stderr
  // is to say when it cannot be reached there, else empty.
  QString Offer(QDBusConnection bus);

  [[nodiscard]] uchar HvGen() const { return Position(kHvGen); }
  [[nodiscard]] uchar Vop() const { return Position(kVop); }
  [[nodiscard]] uchar Bias() const { return Position(kBias); }
  [[nodiscard]] uchar Temp() const { return Position(kTemp); }
  [[nodiscard]] bool ClockRunning() const { return model_.ClockRunning(); }
  [[nodiscard]] QString Port() const;

 public slots:
  // Serves the panel to peer, a script's connection to the private bus.
  void Serve(const QDBusConnection& peer);

  void Do(const QString& operations);
  void LoadPicture(const QString& path);
  void SavePicture(const QString& path);
  void SaveDisplay(const QString& path);

 private:
  [[nodiscard]] uchar Position(Parameter parameter) const;
  void Answer(const std::optional<BusError>& error);
  // Tells the bus of the parameters that changed since it was last told.
  void AnnounceParameters();
  void Announce(const QVariantMap& changed);
  // Lets go of a script's connection that has closed, or a session bus that
  // went away.
  void LetClosedBusesGo();

  PanelModel& model_;
  std::function<bool()> stopped_;
  ParameterPositions announced_;
  // Where the panel is offered; the changes are announced on each.
  std::vector<QDBusConnection> buses_;
};

}  // namespace panel
