#pragma once
// One boolean setting of the desktop (a GSettings key such as
// org.gnome.desktop.interface enable-animations) read through the desktop
// portal's Settings interface once and then followed through its
// SettingChanged signal. None while nothing answered (no portal, no such
// setting, a headless run). Main thread only; every call on the bus is
// asynchronous.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "Published.h"
#include "SettingsPortal.h"

class PortalSetting : public QObject {
  Q_OBJECT
 public:
  // Follows `settingNamespace` `key` through the portal on `bus`.
  static std::unique_ptr<PortalSetting> follow(QDBusConnection bus, QString settingNamespace, QString key);
  // Never asks anyone: stays none.
  static std::unique_ptr<PortalSetting> none();

  const Published<std::optional<bool>>& value() const { return value_; }

 private slots:
  void settingChanged(const QDBusMessage& message);

 private:
  PortalSetting(QString settingNamespace, QString key)
      : namespace_(std::move(settingNamespace)), key_(std::move(key)) {}
  void apply(const QVariant& value);

  QString namespace_, key_;
  Published<std::optional<bool>> value_;
};
