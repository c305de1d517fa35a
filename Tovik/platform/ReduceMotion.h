#pragma once
// Whether the user asked the desktop for less motion: the desktop portal's
// setting org.gnome.desktop.interface enable-animations, read once and then
// followed through the portal's SettingChanged signal. Animations count as
// on while nothing answers (no portal, no such setting, a headless run).
// Main thread only; every call on the bus is asynchronous.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <memory>

#include "Published.h"
#include "SettingsPortal.h"

class ReduceMotion : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* service = SettingsPortal::service;
  static constexpr const char* path = SettingsPortal::path;
  static constexpr const char* interface = SettingsPortal::interface;
  static constexpr const char* settingNamespace = "org.gnome.desktop.interface";
  static constexpr const char* settingKey = "enable-animations";

  // Follows the portal on `bus`.
  static std::unique_ptr<ReduceMotion> portal(QDBusConnection bus);
  // Never asks anyone: motion stays on.
  static std::unique_ptr<ReduceMotion> headless();
  // The process's instance on the session bus, made on first use.
  static ReduceMotion& shared();

  const Published<bool>& enabled() const { return enabled_; }

 private slots:
  void settingChanged(const QDBusMessage& message);

 private:
  ReduceMotion() = default;
  void apply(const QVariant& animations);

  Published<bool> enabled_{false};
};
