/*
 * Turns traffic with the notification server into callbacks. Apart from close, which ignores its
 * answer, each request is sent asynchronously and whenAnswered hands the reply to a lambda that
 * checks it before telling the caller; a missed deadline arrives there as an error reply. Signals
 * take a separate path: the constructor subscribes two slots, which check the arguments and
 * forward them to onAction and onClosed.
 */
#include "DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "BusDaemon.h"

namespace {

QDBusMessage serverCall(const QString& method) {
  return QDBusMessage::createMethodCall(DesktopNotifications::service, DesktopNotifications::path,
                                        DesktopNotifications::service, method);
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {
  // From any sender: the callers hold each signal to the server that posted.
  bus_.connect(QString(), path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(QDBusMessage)));
  bus_.connect(QString(), path, service, QStringLiteral("NotificationClosed"), this,
               SLOT(notificationClosed(QDBusMessage)));
}

DesktopNotifications::~DesktopNotifications() {
  // The arguments repeat those of the constructor's connect, because QtDBus finds the subscription
  // to remove by matching them.
  bus_.disconnect(QString(), path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(QDBusMessage)));
  bus_.disconnect(QString(), path, service, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(QDBusMessage)));
}

std::unique_ptr<DesktopNotifications> DesktopNotifications::session() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return nullptr;
  return std::make_unique<DesktopNotifications>(bus);
}

void DesktopNotifications::whenAnswered(const QDBusPendingCall& call,
                                        std::function<void(const QDBusMessage&)> handler) {
  // The watcher is a child of this object, so destroying the object first drops the pending answer
  // and the handler never runs.
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
            // Deletion is deferred because the watcher is still emitting its signal and its reply
            // is read right after.
            finished->deleteLater();
            handler(finished->reply());
          });
}

void DesktopNotifications::notify(const Message& message, std::function<void(std::optional<Posted>)> done) {
  QDBusMessage call = serverCall(QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), message.desktopEntry}};
  // Notify takes its arguments by position and D-Bus type, so the integers are given exact widths.
  // Id 0 asks for a new notification instead of replacing one, the empty string means no icon, and
  // -1 leaves the expiry time to the server.
  call << message.appName << uint32_t{0} << QString() << message.summary << message.body
       << QStringList{defaultAction, message.actionLabel} << hints << int32_t{-1};
  whenAnswered(bus_.asyncCall(call, callDeadlineMs), [done = std::move(done)](const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return done(std::nullopt);
    const QVariant id = reply.arguments().constFirst();
    // Without this check a value of another type could convert to 0 and pass for a real id.
    if (id.metaType().id() != QMetaType::UInt) return done(std::nullopt);
    // The reply's sender is the server's unique name, the same form the signal slots pass on, so a
    // caller can compare the two.
    done(Posted{id.toUInt(), reply.service()});
  });
}

void DesktopNotifications::close(uint32_t id) {
  QDBusMessage call = serverCall(QStringLiteral("CloseNotification"));
  call << id;
  // Otherwise the bus might start a server just to withdraw an id that a fresh one never gave out.
  call.setAutoStartService(false);
  bus_.asyncCall(call, callDeadlineMs);
}

void DesktopNotifications::probe(std::function<void(bool)> done) {
  whenAnswered(bus_.asyncCall(serverCall(QStringLiteral("GetServerInformation")), probeDeadlineMs),
               [done = std::move(done)](const QDBusMessage& reply) {
                 // The contents are not read: an ordinary reply counts as yes, an error or the
                 // deadline as no.
                 done(reply.type() == QDBusMessage::ReplyMessage);
               });
}

void DesktopNotifications::owner(std::function<void(QString)> done) {
  whenAnswered(bus_.asyncCall(BusDaemon::call(QStringLiteral("GetNameOwner"), {service}), callDeadlineMs), [done = std::move(done)](const QDBusMessage& reply) {
    // The bus answers with an error when nobody owns the name, which ends up as the empty string.
    const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    done(answered ? reply.arguments().constFirst().toString() : QString());
  });
}

void DesktopNotifications::actionInvoked(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // The size test comes first, so args is not indexed when a signal is too short.
  if (args.size() != 2 || args[0].metaType().id() != QMetaType::UInt || !onAction) return;
  onAction(message.service(), args[0].toUInt(), args[1].toString());
}

void DesktopNotifications::notificationClosed(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // Only the id is used, so further arguments, such as the reason for closing, are accepted and
  // ignored.
  if (args.isEmpty() || args[0].metaType().id() != QMetaType::UInt || !onClosed) return;
  onClosed(message.service(), args[0].toUInt());
}
