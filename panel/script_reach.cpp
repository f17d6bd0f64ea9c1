#include "panel/script_reach.h"

#include <systemd/sd-daemon.h>

#include <QDBusError>
#include <cstdlib>
#include <utility>

#include "parport/abbreviated.h"

namespace panel {
namespace {}  // namespace

ScriptReach::ScriptReach(PanelBus& bus, std::function<void(const QString&)> say)
    : bus_(bus), say_(std::move(say)) {}

ScriptReach::~ScriptReach() = default;

void ScriptReach::Open(QDBusConnection session) {
  if (session.isConnected()) {
    if (const QString unreachable = bus_.Offer(session); !unreachable.isEmpty()) say_(unreachable);
    // libdbus tells of a daemon that went away with this signal of its own.
    session.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                    QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                    this, SLOT(SessionBusGone()));
  } else {
    ServePrivatelySaying(
        QStringLiteral("there is no session bus (") + session.lastError().message() + ')',
        QStringLiteral("; scripts reach the panel at %1, where lcdpanel --send looks next."));
  }
  // Type=notify: ExecStartPost= and the scripts after it wait for this.
  sd_notify(0, "READY=1");
}

void ScriptReach::SessionBusGone() {
  if (server_) return;
  ServePrivatelySaying(
      QStringLiteral("the session bus went away, so scripts can no longer reach the panel there"),
      QStringLiteral("; they reach it at %1 now."));
}

void ScriptReach::ServePrivatelySaying(const QString& why, const QString& reached) {
  if (const QString refusal = ServePrivately(); refusal.isEmpty()) {
    say_(why + reached.arg(socket_));
  } else {
    say_(why + QStringLiteral(", and no socket of the panel's own can be had (") + refusal +
         QStringLiteral("); ") + QString::fromLatin1(kScriptsCannotDriveIt));
  }
}

QString ScriptReach::ServePrivately() {
  const ScriptFolder folder = FindScriptFolder(std::getenv("XDG_RUNTIME_DIR"), true);
  if (!folder.refusal.empty()) return QString::fromLocal8Bit(folder.refusal);
  claim_ = std::make_unique<SocketClaim>(folder);
  if (!claim_->Refusal().empty()) {
    QString refusal = QString::fromLocal8Bit(claim_->Refusal());
    claim_.reset();
    return refusal;
  }
  socket_ = QString::fromLocal8Bit(parport::Abbreviated(folder.Socket().string()));
  server_ = std::make_unique<QDBusServer>(QString::fromLocal8Bit(SocketAddress(folder.Socket())));
  if (!server_->isConnected()) {
    QString refusal = QStringLiteral("cannot listen at ") + socket_ + QStringLiteral(": ") +
                      server_->lastError().message();
    server_.reset();
    claim_.reset();
    return refusal;
  }
  connect(server_.get(), &QDBusServer::newConnection, &bus_, &PanelBus::Serve);
  return {};
}

}  // namespace panel
