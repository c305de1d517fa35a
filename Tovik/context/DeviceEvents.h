#pragma once
// The one road of a transient notch notice: the banner is shown in the
// resting island, the mascot may react, and the banner goes away after its
// time unless a newer one took its place. It also turns two device events
// into notices: the charger plugged in or pulled out, and Bluetooth
// headphones becoming the default output. Main thread only.

#include <QString>
#include <functional>
#include <optional>

#include "BotEmote.h"
#include "NotchBanner.h"
#include "PowerState.h"
#include "Published.h"
#include "PulseAudioClient.h"
#include "Scheduler.h"

class NotificationCenter;

class DeviceEvents {
 public:
  struct Services {
    Published<std::optional<NotchBanner>>* banner = nullptr;  // the store's banner
    NotificationCenter* notifications = nullptr;
    Scheduler* scheduler = nullptr;
    // The power source's last reading, never a blocking read.
    std::function<std::optional<PowerState>()> powerState;
    // Fills the battery model from the reading.
    std::function<void()> refreshBattery;
    // Starts the power source and calls the handler on each of its changes,
    // its first reading included.
    std::function<void(std::function<void()>)> watchPower;
    // Starts the audio client and calls the handler with the default sink
    // after each server or sink event, the first report included.
    std::function<void(std::function<void(std::optional<AudioSink>)>)> watchOutput;
  };

  explicit DeviceEvents(Services services) : services_(std::move(services)) {}
  // The instance on the app's store and centre, made on first use.
  static DeviceEvents& shared();

  // Shows `banner` for `duration` seconds and posts the emote, if any.
  void show(const NotchBanner& banner, std::optional<BotEmote> emote, double duration);

  // Watches power and audio output. The first reading of each is the
  // start's and shows nothing. Once.
  void start();

  // The internal battery now; none without one.
  std::optional<PowerState> powerState() const;

  // "Anna’s AirPods Pro" -> "AirPods Pro".
  static QString shortName(const QString& name);
  // The icon of a Bluetooth output by its name.
  static QString headphoneIcon(const QString& name);

  struct Notice {
    QString icon;
    QString text;
    QString tintHex;
    std::optional<BotEmote> emote;
  };
  // The notice for a change of power source to `now`.
  static Notice chargerNotice(const PowerState& now);

  static constexpr double noticeSeconds = 3.5;

 private:
  void powerChanged();
  void outputChanged(const std::optional<AudioSink>& sink);

  Services services_;
  ScheduledWork bannerClear_;
  bool started_ = false;
  bool powerSeen_ = false;
  bool outputSeen_ = false;
  std::optional<bool> lastOnAC_;
  std::optional<uint32_t> lastOutputID_;
};
