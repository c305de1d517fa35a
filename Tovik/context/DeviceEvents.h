#pragma once
// The one road of a transient notch notice: the banner is shown in the
// resting island, the mascot may react, and the banner goes away after its
// time unless a newer one took its place. Main thread only.

#include <optional>

#include "BotEmote.h"
#include "NotchBanner.h"
#include "Published.h"
#include "Scheduler.h"

class NotificationCenter;

class DeviceEvents {
 public:
  struct Services {
    Published<std::optional<NotchBanner>>* banner = nullptr;  // the store's banner
    NotificationCenter* notifications = nullptr;
    Scheduler* scheduler = nullptr;
  };

  explicit DeviceEvents(Services services) : services_(services) {}
  // The instance on the app's store and centre, made on first use.
  static DeviceEvents& shared();

  // Shows `banner` for `duration` seconds and posts the emote, if any.
  void show(const NotchBanner& banner, std::optional<BotEmote> emote, double duration);

 private:
  Services services_;
};
