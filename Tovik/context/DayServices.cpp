// The shared instances of the day's mascot services, put together here
// because they reach the app's store: the notch notices with the device
// watchers and battery model behind them, the calendar, the break reminder,
// the load, heat and download watcher, do-not-disturb, the mood and the
// outfits.

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QVariant>

#include "AppState.h"
#include "BatteryMonitor.h"
#include "BreakReminder.h"
#include "CalendarStore.h"
#include "DeviceEvents.h"
#include "DoNotDisturb.h"
#include "EdsCalendarSource.h"
#include "FocusStatus.h"
#include "InputIdleTime.h"
#include "MacMonitor.h"
#include "MoodEngine.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "NowPlaying.h"
#include "OffMainThread.h"
#include "OutfitStore.h"
#include "PowerSource.h"
#include "PulseAudioClient.h"
#include "QtScheduler.h"
#include "SoundEngine.h"
#include "Uninstaller.h"
#include "UserDefaults.h"

namespace {

// One source serves both the battery monitor and the device events, so they read the same state.
// It is never deleted, so no destructor runs at exit while those two still hold callbacks into it.
PowerSource& powerSource() {
  static auto* source = new PowerSource();
  return *source;
}

}  // namespace

BatteryMonitor& BatteryMonitor::shared() {
  static auto* monitor = new BatteryMonitor([] { return powerSource().reading(); });
  return *monitor;
}

DeviceEvents& DeviceEvents::shared() {
  // The banner, notification centre and scheduler are passed as addresses and must outlive
  // `events`. What the lambdas name is looked up only when they are called.
  static DeviceEvents events({
      .banner = &AppState::shared().banner,
      .notifications = &NotificationCenter::defaultCenter(),
      .scheduler = &QtScheduler::shared(),
      .powerState = [] { return powerSource().reading(); },
      .refreshBattery = [] { BatteryMonitor::shared().refresh(); },
      .watchPower =
          [](std::function<void()> handler) {
            // Connected before start(), so a change the source reports while starting isn't
            // missed. The source is also the connection's context, so the handler stays connected
            // as long as the source exists.
            QObject::connect(&powerSource(), &PowerSource::changed, &powerSource(), std::move(handler));
            powerSource().start();
          },
      .watchOutput =
          [](std::function<void(std::optional<AudioSink>)> handler) {
            PulseAudioClient& audio = PulseAudioClient::shared();
            // The handler gets the signal's sink as it comes; DeviceEvents takes the first one as
            // its baseline and shows nothing for it.
            QObject::connect(&audio, &PulseAudioClient::defaultSinkChanged, &audio, std::move(handler));
            audio.start();
          },
  });
  return events;
}

// `now` is the wall clock, since meetings are set in calendar time, while the ticks run on the
// scheduler. The store never deletes the source it is given.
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

// The interval is looked up on each call, so a changed one counts from the next check. The notice
// uses the shared banner and so replaces whatever shows there.
BreakReminder& BreakReminder::shared() {
  static BreakReminder reminder({
      .scheduler = &QtScheduler::shared(),
      .readIdleSeconds = [](auto reply) { InputIdleTime::shared().read(std::move(reply)); },
      .enabled = [] { return AppState::shared().breakReminderEnabled(); },
      .interval = [] { return AppState::shared().breakInterval(); },
      .show = [](const NotchBanner& banner, BotEmote emote,
                 double seconds) { DeviceEvents::shared().show(banner, emote, seconds); },
      .play = [](const QString& name) { SoundEngine::shared().play(name); },
  });
  return reminder;
}

// Taking the battery's address builds the shared BatteryMonitor here if nothing has yet; it is the
// same one DeviceEvents refreshes, so both work from one set of values.
MacMonitor& MacMonitor::shared() {
  static MacMonitor monitor({
      .scheduler = &QtScheduler::shared(),
      .enabled = [] { return AppState::shared().macReactionsEnabled(); },
      .read = MacMonitor::readMachine,
      .runOffMain = [](std::function<void()> work,
                       std::function<void()> done) { runOffMain(std::move(work), std::move(done)); },
      .battery = &BatteryMonitor::shared(),
      .show = [](const NotchBanner& banner, std::optional<BotEmote> emote,
                 double seconds) { DeviceEvents::shared().show(banner, emote, seconds); },
      .play = [](const QString& name) { SoundEngine::shared().play(name); },
      // The desktop's download folder (user-dirs.dirs), else ~/Downloads.
      .downloadsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); },
      .downloads = DownloadWatcher::Services::standard(),
  });
  return monitor;
}

FocusStatus& FocusStatus::shared() {
  static FocusStatus status({
      .scheduler = &QtScheduler::shared(),
      .readDoNotDisturb = [](auto reply) { DoNotDisturb::shared().read(std::move(reply)); },
  });
  return status;
}

namespace {

// An override is tested first, then the focus task, then music; any one of them makes the mascot
// busy. A task that is present but idle doesn't, so the music is still asked.
bool mascotIsFree() {
  AppState& state = AppState::shared();
  if (state.stateOverride()) return false;
  if (const auto task = state.focusTask(); task && task->state != BotState::idle) return false;
  return !NowPlaying::shared().isPlaying();
}

}  // namespace

// The session length comes from BreakReminder, which gives 0 until its first check, so that one
// must be started for the value to grow. The minute tick is passed on to OutfitStore.
MoodEngine& MoodEngine::shared() {
  static MoodEngine engine({
      .wallClock = [] { return QDateTime::currentDateTime(); },
      .scheduler = &QtScheduler::shared(),
      .defaults = &UserDefaults::standard(),
      .readIdleSeconds = [](auto reply) { InputIdleTime::shared().read(std::move(reply)); },
      .sessionSeconds = [] { return BreakReminder::shared().sessionSeconds(); },
      .mascotIsFree = mascotIsFree,
      .isRemoving = [] { return Uninstaller::isRemoving.load(); },
      .triggerEmote =
          [](BotEmote emote) {
            NotificationCenter::defaultCenter().post(NotificationName::triggerEmote, QVariant::fromValue(emote));
          },
      .playSound = [](const QString& name) { SoundEngine::shared().play(name); },
      .showBanner =
          [](const QString& icon, const QString& text, const QString& tint, BotEmote emote, double duration) {
            // A new id for each banner lets show() clear this one later without taking down
            // another that replaced it.
            DeviceEvents::shared().show({QUuid::createUuid(), icon, text, tint}, emote, duration);
          },
      .minuteTick = [](double idle, const QDateTime& now) { OutfitStore::shared().minuteTick(idle, now); },
  });
  return engine;
}

namespace {

// The local time, read anew at most once a minute: the mascot asks for the
// outfit's season every frame, and each reading of the local time looks at
// the time zone file.
QDateTime localTimeWithinAMinute() {
  static QDateTime last;
  static QElapsedTimer age;
  // The timer is invalid until first started, so the first call reads. A time read at 10:00:00 is
  // still returned 59 seconds later; a call after more than 60 seconds reads again. The two
  // statics have no lock, so all calls must come from one thread.
  if (!age.isValid() || age.hasExpired(60'000)) {
    last = QDateTime::currentDateTime();
    age.start();
  }
  return last;
}

}  // namespace

// `choice` is the address of AppState's own value, so the store works on the live setting; the
// clock it gets may lag by up to a minute.
OutfitStore& OutfitStore::shared() {
  static OutfitStore store({
      .defaults = &UserDefaults::standard(),
      .notifications = &NotificationCenter::defaultCenter(),
      .choice = &AppState::shared().outfitChoice,
      .now = localTimeWithinAMinute,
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
