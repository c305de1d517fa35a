/*
 * Builds calls to the bus daemon and sends them asynchronously, returning before the reply is
 * handled.
 */
#include "BusDaemon.h"

#include <QDBusPendingCallWatcher>

namespace BusDaemon {

QDBusMessage call(const QString& method, const QVariantList& arguments) {
  const QString daemon = QStringLiteral("org.freedesktop.DBus");
  QDBusMessage message =
      QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon, method);
  message.setArguments(arguments);
  return message;
}

void ask(QDBusConnection bus, QObject* context, const QString& method, const QVariantList& arguments,
         std::function<void(const QDBusMessage& reply)> answered) {
  // The watcher is a child of `context`: if that is destroyed before the reply, `answered` is not
  // called. Otherwise the watcher is deleted once its reply has been handed on.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(method, arguments)), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     answered(finished->reply());
                   });
}

}  // namespace BusDaemon
