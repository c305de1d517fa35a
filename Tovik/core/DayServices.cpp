// The shared instances of the day's mascot services, put together here
// because they reach the app's store: the notch notices with the device
// watchers and battery model behind them, the calendar, the mood and the
// outfits.

#include <QDesktopServices>
#include <QVariant>

#include "AppState.h"
#include "BatteryMonitor.h"
#include "BreakReminder.h"
#include "CalendarStore.h"
#include "DeviceEvents.h"
#include "EdsCalendarSource.h"
#include "InputIdleTime.h"
#include "MoodEngine.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "NowPlaying.h"
#include "OutfitStore.h"
#include "PowerSource.h"
#include "PulseAudioClient.h"
#include "QtScheduler.h"
#include "SoundEngine.h"
#include "Uninstaller.h"
#include "UserDefaults.h"

namespace {

// One source serves both BatteryMonitor and DeviceEvents, so they read the same power state. It is
// never deleted, so no static destructor takes it away from code that still runs at exit.
PowerSource& powerSource() {
  static auto* source = new PowerSource();
  return *source;
}

}  // namespace

// The monitor gets a function, not a reading, so it asks the power source anew each time it calls
// it.
BatteryMonitor& BatteryMonitor::shared() {
  static auto* monitor = new BatteryMonitor([] { return powerSource().reading(); });
  return *monitor;
}

// The pointers to the banner, the notification centre and the scheduler are taken now, but the
// functions look up their services only when called. Building this object therefore does not by
// itself build the BatteryMonitor or the audio client.
DeviceEvents& DeviceEvents::shared() {
  static DeviceEvents events({
      .banner = &AppState::shared().banner,
      .notifications = &NotificationCenter::defaultCenter(),
      .scheduler = &QtScheduler::shared(),
      .powerState = [] { return powerSource().reading(); },
      .refreshBattery = [] { BatteryMonitor::shared().refresh(); },
      .watchPower =
          [](std::function<void()> handler) {
            // Connected before start(), so that a change signalled during the start already
            // reaches the handler. The source is also the connection's context, so the handler
            // goes when the source does.
            QObject::connect(&powerSource(), &PowerSource::changed, &powerSource(), std::move(handler));
            powerSource().start();
          },
      .watchOutput =
          [](std::function<void(std::optional<AudioSink>)> handler) {
            PulseAudioClient& audio = PulseAudioClient::shared();
            // The same order as for power: the handler is in place before the client starts and
            // can report a sink.
            QObject::connect(&audio, &PulseAudioClient::defaultSinkChanged, &audio, std::move(handler));
            audio.start();
          },
  });
  return events;
}

// Reminders go out through DeviceEvents, looked up only when one is shown, so creating the
// calendar does not create the device watchers.
CalendarStore& CalendarStore::shared() {
  // Kept for the life of the process: GLib may still answer at exit.
  static auto* store = new CalendarStore(Services{
      .source = new EdsCalendarSource(),
      .scheduler = &QtScheduler::shared(),
      .now = [] { return QDateTime::currentDateTime(); },
      .remind = [](const NotchBanner& banner) { DeviceEvents::shared().show(banner, BotEmote::surprised, 6); },
      .play = [](const QString& name) { SoundEngine::shared().play(name); },
      .open = [](const QUrl& url) { QDesktopServices::openUrl(url); },
  });
  return *store;
}

namespace {

// Tells the mood engine whether it may use the mascot: there must be no state override, no playing
// music, and no focus task in a state other than idle. A focus task that is idle does not block
// it.
bool mascotIsFree() {
  AppState& state = AppState::shared();
  if (state.stateOverride()) return false;
  if (const auto task = state.focusTask(); task && task->state != BotState::idle) return false;
  return !NowPlaying::shared().isPlaying();
}

}  // namespace

// The engine's minute tick is passed on to OutfitStore, so the outfits work with the same idle
// time and clock value as the mood. isRemoving is loaded at each call, so a removal begun after
// this point is still seen.
MoodEngine& MoodEngine::shared() {
  static MoodEngine engine({
      .wallClock = [] { return QDateTime::currentDateTime(); },
      .scheduler = &QtScheduler::shared(),
      .defaults = &UserDefaults::standard(),
      .readIdleSeconds = [](auto reply) { InputIdleTime::shared().read(std::move(reply)); },
      .sessionStart = [] { return BreakReminder::shared().logic.sessionStart; },
      .mascotIsFree = mascotIsFree,
      .isRemoving = [] { return Uninstaller::isRemoving.load(); },
      .triggerEmote =
          [](BotEmote emote) {
            // Posted as a notification, so the engine needs no link to whatever plays the emote.
            NotificationCenter::defaultCenter().post(NotificationName::triggerEmote, QVariant::fromValue(emote));
          },
      .playSound = [](const QString& name) { SoundEngine::shared().play(name); },
      .showBanner =
          [](const QString& icon, const QString& text, const QString& tint, BotEmote emote, double duration) {
            // Each banner gets a new id, so two with the same text still differ.
            DeviceEvents::shared().show({QUuid::createUuid(), icon, text, tint}, emote, duration);
          },
      .minuteTick = [](double idle, const QDateTime& now) { OutfitStore::shared().minuteTick(idle, now); },
  });
  return engine;
}

// choice points into AppState and is not a copy, so the store and the app share one outfit choice.
OutfitStore& OutfitStore::shared() {
  static OutfitStore store({
      .defaults = &UserDefaults::standard(),
      .notifications = &NotificationCenter::defaultCenter(),
      .choice = &AppState::shared().outfitChoice,
      .now = [] { return QDateTime::currentDateTime(); },
      .musicPlaying = [] { return NowPlaying::shared().isPlaying(); },
      .isRemoving = [] { return Uninstaller::isRemoving.load(); },
      .showBanner =
          [](const QString& icon, const QString& text, const QString& tint, BotEmote emote, double duration) {
            DeviceEvents::shared().show({QUuid::createUuid(), icon, text, tint}, emote, duration);
          },
      .playSound = [](const QString& name) { SoundEngine::shared().play(name); },
  });
  return store;
}
