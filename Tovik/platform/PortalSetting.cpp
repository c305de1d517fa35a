/*
 * Subscribes to the portal's change signal, asks once for the current value, and sends both
 * through one step that unwraps the value and publishes it if it is a boolean. Without a bus
 * connection the value stays none.
 */
#include "PortalSetting.h"

std::unique_ptr<PortalSetting> PortalSetting::follow(QDBusConnection bus, QString settingNamespace, QString key) {
  std::unique_ptr<PortalSetting> setting(new PortalSetting(std::move(settingNamespace), std::move(key)));
  if (!bus.isConnected()) return setting;
  // Subscribed before the read, so a change made while the answer is under way is not missed.
  bus.connect(QString::fromLatin1(SettingsPortal::service), QString::fromLatin1(SettingsPortal::path),
              QString::fromLatin1(SettingsPortal::interface),
              QStringLiteral("SettingChanged"), setting.get(), SLOT(settingChanged(QDBusMessage)));
  PortalSetting* target = setting.get();
  SettingsPortal::read(bus, target->namespace_, target->key_, target,
                       [target](const QVariant& value) { target->apply(value); });
  return setting;
}

std::unique_ptr<PortalSetting> PortalSetting::none() {
  return std::unique_ptr<PortalSetting>(new PortalSetting(QString(), QString()));
}

void PortalSetting::settingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // The signal also comes for other settings; its arguments are namespace, key and value.
  if (args.size() == 3 && args[0].toString() == namespace_ && args[1].toString() == key_) apply(args[2]);
}

void PortalSetting::apply(const QVariant& value) {
  const QVariant v = SettingsPortal::unwrapped(value);
  // A value of another type leaves the last one standing.
  if (v.metaType() != QMetaType::fromType<bool>()) return;
  value_.set(v.toBool());
}
