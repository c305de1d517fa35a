// The shared media keys, put together here because they reach the app's
// store (the preference and the level display) and the sound effects.

#include <QDBusConnection>

#include "AppState.h"
#include "DesktopInput.h"
#include "LogindBacklight.h"
#include "MediaKeys.h"
#include "PortalSetting.h"
#include "PulseAudioClient.h"
#include "PulseVolumeControl.h"
#include "QtScheduler.h"
#include "SoundEngine.h"

// The objects here are function-local statics, made on the first call and not deleted in this
// function, so the callbacks given to the keys can use eventSounds without capturing it. The order
// counts: the volume control has to exist before it is passed on below.
MediaKeys& MediaKeys::shared() {
  static auto* eventSounds = PortalSetting::follow(QDBusConnection::sessionBus(),
                                                   QStringLiteral("org.gnome.desktop.sound"),
                                                   QStringLiteral("event-sounds"))
                                 .release();
  // Starting the client inside the initializer makes it happen once, and before the control is
  // built on it.
  static auto* volume = [] {
    PulseAudioClient::shared().start();
    return new PulseVolumeControl(PulseAudioClient::shared());
  }();
  // A sound setting that has no value counts as no, so a volume change then stays silent.
  static auto* keys = new MediaKeys({
      .input = &DesktopInput::shared(),
      .scheduler = &QtScheduler::shared(),
      .volume = volume,
      .backlight = new LogindBacklight(QDBusConnection::systemBus()),
      .enabled = [] { return AppState::shared().mediaKeysEnabled(); },
      .setHUD = [](const std::optional<NotchHUD>& hud) { AppState::shared().hud.set(hud); },
      .feedbackWanted = [] { return eventSounds->value()().value_or(false); },
      .playFeedback = [] { SoundEngine::shared().play(QStringLiteral("new-pop")); },
  });
  return *keys;
}
