#include "ReduceMotion.h"

#include <QDBusMessage>

std::unique_ptr<ReduceMotion> ReduceMotion::portal(QDBusConnection bus) {
  std::unique_ptr<ReduceMotion> motion(new ReduceMotion);
  if (!bus.isConnected()) return motion;
  bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
              QStringLiteral("SettingChanged"), motion.get(),
              SLOT(settingChanged(QDBusMessage)));
  ReduceMotion* target = motion.get();
  SettingsPortal::read(bus, QString::fromLatin1(settingNamespace), QString::fromLatin1(settingKey), target,
                       [target](const QVariant& animations) { target->apply(animations); });
  return motion;
}

std::unique_ptr<ReduceMotion> ReduceMotion::headless() { return std::unique_ptr<ReduceMotion>(new ReduceMotion); }

ReduceMotion& ReduceMotion::shared() {
  static std::unique_ptr<ReduceMotion> instance = portal(QDBusConnection::sessionBus());
  return *instance;
}

void ReduceMotion::settingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (args.size() == 3 && args[0].toString() == QLatin1String(settingNamespace) &&
      args[1].toString() == QLatin1String(settingKey))
    apply(args[2]);
}

void ReduceMotion::apply(const QVariant& animations) {
  const QVariant value = SettingsPortal::unwrapped(animations);
  if (value.metaType() != QMetaType::fromType<bool>()) return;
  enabled_.set(!value.toBool());
}
