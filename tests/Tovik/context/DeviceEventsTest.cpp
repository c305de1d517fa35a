// A notch notice: shown with its emote, gone after its time unless a newer
// one took its place.

#include <gtest/gtest.h>

#include "DeviceEvents.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtTestSupport.h"

TEST(DeviceEvents, ShowsTheBannerPostsTheEmoteAndClearsOnlyItsOwnBanner) {
  testApplication();
  Published<std::optional<NotchBanner>> banner;
  NotificationCenter notifications;
  ManualScheduler clock;
  DeviceEvents events({.banner = &banner, .notifications = &notifications, .scheduler = &clock});
  std::vector<BotEmote> emotes;
  notifications.addObserver(NotificationName::triggerEmote,
                            [&](const Notification& n) { emotes.push_back(n.object.value<BotEmote>()); });

  const NotchBanner first{QUuid::createUuid(), "sun.max.fill", "Good morning", "#F7B32B"};
  events.show(first, BotEmote::yawn, 5);
  EXPECT_EQ(banner(), first);
  EXPECT_EQ(emotes, std::vector<BotEmote>{BotEmote::yawn});
  clock.advance(4.9);
  EXPECT_EQ(banner(), first);
  clock.advance(0.1);
  EXPECT_FALSE(banner().has_value());

  // A newer banner outlives the older one's time.
  events.show(first, std::nullopt, 5);
  clock.advance(3);
  const NotchBanner second{QUuid::createUuid(), "bolt", "Charging", "#2EC4A0"};
  events.show(second, std::nullopt, 5);
  clock.advance(2);
  EXPECT_EQ(banner(), second);
  clock.advance(3);
  EXPECT_FALSE(banner().has_value());
  EXPECT_EQ(emotes.size(), 1u);
}
