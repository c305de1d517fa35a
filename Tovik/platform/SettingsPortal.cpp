/*
 * Asks the portal for one setting with `ReadOne`, falls back to the older `Read`, and hands the
 * bare value to the caller's callback. Errors other than the unknown method end in an invalid
 * QVariant.
 */
#include "SettingsPortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace SettingsPortal {

namespace {

// Sends one request and may send a second from its answer: the retry's method is `Read`, which
// fails the `ReadOne` test, so it cannot repeat.
void call(const QDBusConnection& bus, const QString& method, const QString& group, const QString& key,
          QObject* context, std::function<void(const QVariant&)> reply, int timeoutMs) {
  QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                        QString::fromLatin1(interface), method);
  message << group << key;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), context);
  // With `context` as receiver, its destruction drops the callback.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [bus, method, group, key, context, reply = std::move(reply), timeoutMs](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     const QDBusPendingReply<QDBusVariant> answer = *w;
                     if (!answer.isError()) return reply(unwrapped(answer.value().variant()));
                     // Portals before version 2 know only Read.
                     if (method == QLatin1String("ReadOne") && answer.error().type() == QDBusError::UnknownMethod)
                       return call(bus, QStringLiteral("Read"), group, key, context, reply, timeoutMs);
                     reply(QVariant());
                   });
}

}  // namespace

void read(const QDBusConnection& bus, const QString& group, const QString& key, QObject* context,
          std::function<void(const QVariant&)> reply, int timeoutMs) {
  // Here `reply` runs before `read` returns, unlike the answers from the bus.
  if (!bus.isConnected()) return reply(QVariant());
  call(bus, QStringLiteral("ReadOne"), group, key, context, std::move(reply), timeoutMs);
}

// Older portals answer Read with one variant more than ReadOne.
QVariant unwrapped(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  // `Read` may answer true inside two variants: the caller of this function takes off the first,
  // the loop the second, leaving a plain bool.
  return value;
}

}  // namespace SettingsPortal
