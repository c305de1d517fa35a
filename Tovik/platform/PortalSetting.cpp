#include "PortalSetting.h"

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

std::unique_ptr<PortalSetting> PortalSetting::follow(QDBusConnection bus, QString settingNamespace, QString key) {
  std::unique_ptr<PortalSetting> setting(new PortalSetting(std::move(settingNamespace), std::move(key)));
  if (!bus.isConnected()) return setting;
  bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
              QStringLiteral("SettingChanged"), setting.get(), SLOT(settingChanged(QDBusMessage)));
  setting->read(bus, QStringLiteral("ReadOne"));
  return setting;
}

std::unique_ptr<PortalSetting> PortalSetting::none() {
  return std::unique_ptr<PortalSetting>(new PortalSetting(QString(), QString()));
}

void PortalSetting::read(QDBusConnection bus, const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                     QString::fromLatin1(interface), method);
  call << namespace_ << key_;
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

void PortalSetting::settingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (args.size() == 3 && args[0].toString() == namespace_ && args[1].toString() == key_) apply(args[2]);
}

void PortalSetting::apply(const QVariant& value) {
  const QVariant v = unwrapped(value);
  if (v.metaType() != QMetaType::fromType<bool>()) return;
  value_.set(v.toBool());
}
