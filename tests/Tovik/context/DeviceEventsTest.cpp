// A notch notice: shown with its emote, gone after its time unless a newer
// one took its place; and the charger and headphone notices behind it.

#include <gtest/gtest.h>

#include "DeviceEvents.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtTestSupport.h"

namespace {

// The banner call on a fake clock, with fake power and audio sources the
// test moves.
struct Harness {
  Harness() {
    testApplication();
    notifications.addObserver(NotificationName::triggerEmote,
                              [this](const Notification& n) { emotes.push_back(n.object.value<BotEmote>()); });
  }

  DeviceEvents::Services services() {
    return {.banner = &banner,
            .notifications = &notifications,
            .scheduler = &clock,
            .powerState = [this] { return power; },
            .refreshBattery = [this] { ++refreshes; },
            .watchPower = [this](std::function<void()> h) { powerChanged = std::move(h); },
            .watchOutput = [this](auto h) { outputChanged = std::move(h); }};
  }

  // Moves the power source and delivers its change.
  void setPower(std::optional<PowerState> state) {
    power = state;
    powerChanged();
  }

  Published<std::optional<NotchBanner>> banner;
  NotificationCenter notifications;
  ManualScheduler clock;
  std::vector<BotEmote> emotes;
  std::optional<PowerState> power;
  int refreshes = 0;
  std::function<void()> powerChanged;
  std::function<void(std::optional<AudioSink>)> outputChanged;
};

NotchBanner banner(const char* text) { return {QUuid::createUuid(), "bolt.fill", text, "#FFFFFF"}; }

PowerState onBattery(int percent) { return {.onAC = false, .percent = percent, .charging = false, .minutesLeft = {}}; }
PowerState onPower(int percent) { return {.onAC = true, .percent = percent, .charging = true, .minutesLeft = {}}; }

AudioSink sink(uint32_t index, const char* description, bool bluetooth) {
  return {index, QStringLiteral("sink%1").arg(index), QString::fromUtf8(description), bluetooth, {}, false};
}

}  // namespace

TEST(DeviceEventsBanner, ANewerBannerReplacesAtOnceAndStaysItsWholeTime) {
  Harness h;
  DeviceEvents events(h.services());
  const NotchBanner first = banner("first"), second = banner("second");
  events.show(first, BotEmote::yawn, 3.5);
  EXPECT_EQ(h.banner(), first);
  h.clock.advance(1);
  events.show(second, std::nullopt, 3.5);
  EXPECT_EQ(h.banner(), second);
  h.clock.advance(3.4);
  EXPECT_EQ(h.banner(), second) << "the first banner's clear must not remove the second";
  h.clock.advance(0.1);
  EXPECT_FALSE(h.banner().has_value());
  EXPECT_EQ(h.emotes, std::vector<BotEmote>{BotEmote::yawn});
}

TEST(DeviceEventsBanner, TheSameBannerShownAgainGetsItsFullTimeAgain) {
  Harness h;
  DeviceEvents events(h.services());
  const NotchBanner notice = banner("again");
  events.show(notice, BotEmote::happy, 5);
  h.clock.advance(4);
  events.show(notice, BotEmote::happy, 5);
  h.clock.advance(4);
  EXPECT_EQ(h.banner(), notice);
  h.clock.advance(1);
  EXPECT_FALSE(h.banner().has_value());
  EXPECT_EQ(h.emotes, (std::vector<BotEmote>{BotEmote::happy, BotEmote::happy}));
}

TEST(DeviceEventsBanner, AStaleClearLeavesABannerSetByOthersAndDurationZeroClearsOnTheNextTurn) {
  Harness h;
  DeviceEvents events(h.services());
  events.show(banner("mine"), std::nullopt, 2);
  const NotchBanner other = banner("other");
  h.banner.set(other);
  h.clock.advance(2);
  EXPECT_EQ(h.banner(), other);

  const NotchBanner quick = banner("quick");
  events.show(quick, std::nullopt, 0);
  EXPECT_EQ(h.banner(), quick);
  h.clock.advance(0);
  EXPECT_FALSE(h.banner().has_value());
}

TEST(DeviceEventsPower, ChargerNoticeTable) {
  struct Case {
    PowerState now;
    const char* icon;
    const char* text;
    const char* tint;
    std::optional<BotEmote> emote;
  };
  const Case cases[] = {
      {onPower(5), "bolt.fill", "5%", "#34D399", BotEmote::happy},
      {onPower(100), "bolt.fill", "100%", "#34D399", BotEmote::happy},
      {onBattery(0), "battery.0", "0%", "#F4505E", std::nullopt},
      {onBattery(10), "battery.0", "10%", "#F4505E", std::nullopt},
      {onBattery(11), "battery.25", "11%", "#F4505E", std::nullopt},
      {onBattery(20), "battery.25", "20%", "#F4505E", std::nullopt},
      {onBattery(21), "battery.25", "21%", "#E6E8EB", std::nullopt},
      {onBattery(26), "battery.50", "26%", "#E6E8EB", std::nullopt},
      {onBattery(51), "battery.75", "51%", "#E6E8EB", std::nullopt},
      {onBattery(75), "battery.75", "75%", "#E6E8EB", std::nullopt},
      {onBattery(76), "battery.100", "76%", "#E6E8EB", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto notice = DeviceEvents::chargerNotice(c.now);
    EXPECT_EQ(notice.icon, c.icon) << c.text;
    EXPECT_EQ(notice.text, c.text);
    EXPECT_EQ(notice.tintHex, c.tint) << c.text;
    EXPECT_EQ(notice.emote, c.emote) << c.text;
  }
}

TEST(DeviceEventsPower, OnlyAChangeOfSourceAfterTheFirstReadingShowsANotice) {
  Harness h;
  DeviceEvents events(h.services());
  events.start();
  EXPECT_EQ(h.refreshes, 1) << "the battery model starts filled";
  h.setPower(onBattery(20));  // the start's reading
  EXPECT_FALSE(h.banner().has_value());
  h.setPower(onBattery(19));  // no change of source
  EXPECT_FALSE(h.banner().has_value());
  h.setPower(std::nullopt);  // a failed reading keeps the last source
  h.setPower(onPower(19));
  ASSERT_TRUE(h.banner().has_value());
  EXPECT_EQ(h.banner()->icon, "bolt.fill");
  EXPECT_EQ(h.emotes, std::vector<BotEmote>{BotEmote::happy});
  EXPECT_EQ(h.refreshes, 5) << "every change refreshes the battery model";
  h.clock.advance(DeviceEvents::noticeSeconds);
  EXPECT_FALSE(h.banner().has_value());
}

TEST(DeviceEventsPower, WithoutABatteryThereIsNeverAChargerNotice) {
  Harness h;
  DeviceEvents events(h.services());
  events.start();
  h.setPower(std::nullopt);
  h.setPower(onPower(50));  // a battery appearing later only sets the start
  h.setPower(onBattery(50));
  EXPECT_TRUE(h.banner().has_value()) << "once a source is known its changes show";
  Harness none;
  DeviceEvents withoutBattery(none.services());
  withoutBattery.start();
  for (int i = 0; i < 3; ++i) none.setPower(std::nullopt);
  EXPECT_FALSE(none.banner().has_value());
  EXPECT_FALSE(withoutBattery.powerState().has_value());
}

TEST(DeviceEventsOutput, BluetoothHeadphonesBecomingTheDefaultShowTheirShortName) {
  Harness h;
  DeviceEvents events(h.services());
  events.start();
  const AudioSink speakers = sink(0, "Built-in Audio", false);
  const AudioSink airpods = sink(3, "Anna’s AirPods Max", true);
  h.outputChanged(airpods);  // the start's output: nothing
  EXPECT_FALSE(h.banner().has_value());
  h.outputChanged(speakers);
  EXPECT_FALSE(h.banner().has_value());
  h.outputChanged(airpods);
  ASSERT_TRUE(h.banner().has_value());
  EXPECT_EQ(h.banner()->icon, "airpodsmax");
  EXPECT_EQ(h.banner()->text, "AirPods Max");
  EXPECT_EQ(h.banner()->tintHex, "#E6E8EB");
  EXPECT_EQ(h.emotes, std::vector<BotEmote>{BotEmote::wink});
  h.banner.set(std::nullopt);
  h.outputChanged(airpods);  // the same device again
  h.outputChanged(std::nullopt);  // no default sink: the last one is kept
  h.outputChanged(airpods);
  h.outputChanged(sink(4, "USB Headset", false));
  h.outputChanged(sink(5, "", true));  // no name to show
  EXPECT_FALSE(h.banner().has_value());
  EXPECT_EQ(h.emotes.size(), 1u);
}

TEST(DeviceEventsOutput, ShortNamesAndIcons) {
  struct Case {
    const char* name;
    const char* shortName;
    const char* icon;
  };
  const Case cases[] = {
      {"Anna’s AirPods Pro", "AirPods Pro", "airpodspro"},
      {"Anna's Beats Flex", "Beats Flex", "beats.headphones"},
      {"AirPods", "AirPods", "airpods"},
      {"Anna’s AIRPODS MAX", "AIRPODS MAX", "airpodsmax"},
      {"Anna’s ", "Anna’s ", "headphones"},
      {"Anna’s x's Sony WH-1000XM5", "x's Sony WH-1000XM5", "headphones"},
      {"Bob's", "Bob's", "headphones"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceEvents::shortName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shortName)) << c.name;
    EXPECT_EQ(DeviceEvents::headphoneIcon(QString::fromUtf8(c.name)), c.icon) << c.name;
  }
}
