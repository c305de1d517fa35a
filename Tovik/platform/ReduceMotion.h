#pragma once
// Whether the user asked the desktop for less motion: the desktop portal's
// setting org.gnome.desktop.interface enable-animations, followed through
// the portal (PortalSetting). Animations count as on while nothing answers
// (no portal, no such setting, a headless run). Main thread only.

#include <QDBusConnection>
#include <memory>

#include "PortalSetting.h"
#include "Published.h"

class ReduceMotion {
 public:
  static constexpr const char* settingNamespace = "org.gnome.desktop.interface";
  static constexpr const char* settingKey = "enable-animations";

  // Follows the portal on `bus`.
  static std::unique_ptr<ReduceMotion> portal(QDBusConnection bus);
  // Never asks anyone: motion stays on.
  static std::unique_ptr<ReduceMotion> headless();
  // The process's instance on the session bus, made on first use.
  static ReduceMotion& shared();

  const Published<bool>& enabled() const { return enabled_; }

 private:
  explicit ReduceMotion(std::unique_ptr<PortalSetting> animations);

  std::unique_ptr<PortalSetting> animations_;
  Published<bool> enabled_{false};
  Subscription following_;
};
