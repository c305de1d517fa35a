#include "ReduceMotion.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// The portal wraps values in variants; older portals answer Read with one
// variant more than ReadOne.
QVariant unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

}  // namespace

std::unique_ptr<ReduceMotion> ReduceMotion::portal(QDBusConnection bus) {
  std::unique_ptr<ReduceMotion> motion(new ReduceMotion);
  if (!bus.isConnected()) return motion;
  bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
              QStringLiteral("SettingChanged"), motion.get(),
              SLOT(settingChanged(QDBusMessage)));
  motion->read(bus, QStringLiteral("ReadOne"));
  return motion;
}

std::unique_ptr<ReduceMotion> ReduceMotion::headless() { return std::unique_ptr<ReduceMotion>(new ReduceMotion); }

ReduceMotion& ReduceMotion::shared() {
  static std::unique_ptr<ReduceMotion> instance = portal(QDBusConnection::sessionBus());
  return *instance;
}

void ReduceMotion::read(QDBusConnection bus, const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                     QString::fromLatin1(interface), method);
  call << QString::fromLatin1(settingNamespace) << QString::fromLatin1(settingKey);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, bus, method](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QDBusVariant> reply = *w;
    if (!reply.isError()) return apply(reply.value().variant());
    // Portals before version 2 know only Read.
    if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
      read(bus, QStringLiteral("Read"));
  });
}

void ReduceMotion::settingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (args.size() == 3 && args[0].toString() == QLatin1String(settingNamespace) &&
      args[1].toString() == QLatin1String(settingKey))
    apply(args[2]);
}

void ReduceMotion::apply(const QVariant& animations) {
  const QVariant value = unwrapped(animations);
  if (value.metaType() != QMetaType::fromType<bool>()) return;
  enabled_.set(!value.toBool());
}
