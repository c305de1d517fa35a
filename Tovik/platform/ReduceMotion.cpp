/*
 * Turns the portal's animations setting into its opposite, a published flag that is true when
 * motion should be reduced; the factories differ only in which setting they hand to the
 * constructor.
 */
#include "ReduceMotion.h"

ReduceMotion::ReduceMotion(std::unique_ptr<PortalSetting> animations) : animations_(std::move(animations)) {
  // No answer counts as true, so the flag becomes false.
  following_ = animations_->value().subscribeToChanges(
      [this](const std::optional<bool>& on) { enabled_.set(!on.value_or(true)); });
}

std::unique_ptr<ReduceMotion> ReduceMotion::portal(QDBusConnection bus) {
  return std::unique_ptr<ReduceMotion>(new ReduceMotion(PortalSetting::follow(
      bus, QString::fromLatin1(settingNamespace), QString::fromLatin1(settingKey))));
}

std::unique_ptr<ReduceMotion> ReduceMotion::headless() {
  return std::unique_ptr<ReduceMotion>(new ReduceMotion(PortalSetting::none()));
}

ReduceMotion& ReduceMotion::shared() {
  static std::unique_ptr<ReduceMotion> instance = portal(QDBusConnection::sessionBus());
  return *instance;
}
