#pragma once

#include <QDBusConnection>
#include <QDBusServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "panel/panel_bus.h"
#include "panel/script_socket.h"

namespace panel {

// Where scripts reach the running panel: its name on the session bus, else,
// where there is no session bus or it goes away, a private bus of the
// panel's own at the socket in $XDG_RUNTIME_DIR/lcdpanel/, which lcdpanel
// --send tries next. Where that is cannot be had, the panel runs on without
// scripts. What changes is said once, as one line through say.
class ScriptReach : public QObject {
  Q_OBJECT

 public:
  ScriptReach(PanelBus& bus, std::function<void(const QString&)> say);
  ~ScriptReach() override;
  ScriptReach(const ScriptReach&) = delete;
  ScriptReach& operator=(const ScriptReach&) = delete;

  // Offers the panel on session, else on the private bus, and then tells the
  // service manager, where one started the panel, that it is ready.
  void Open(QDBusConnection session);

 private slots:
  void SessionBusGone();

 private:
  // Serves the private bus: empty once it listens, else why not.
  QString ServePrivately();
  // Serves the private bus and says so: why, then reached with the socket
  // for %1, or why it cannot be served.
  void ServePrivatelySaying(const QString& why, const QString& reached);

  PanelBus& bus_;
  std::function<void(const QString&)> say_;
  std::unique_ptr<SocketClaim> claim_;
  std::unique_ptr<QDBusServer> server_;
  QString socket_;
};

}  // namespace panel
