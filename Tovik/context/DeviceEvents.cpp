#include "DeviceEvents.h"

#include <QVariant>

#include "NotificationCenter.h"
#include "NotificationName.h"

void DeviceEvents::show(const NotchBanner& banner, std::optional<BotEmote> emote, double duration) {
  services_.banner->set(banner);
  if (emote) services_.notifications->post(NotificationName::triggerEmote, QVariant::fromValue(*emote));
  Published<std::optional<NotchBanner>>* shown = services_.banner;
  const QUuid id = banner.id;
  services_.scheduler->after(duration, [shown, id] {
    if ((*shown)() && (*shown)()->id == id) shown->set(std::nullopt);
  });
}
