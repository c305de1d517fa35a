#include "SoundClip.h"

#include <QGuiApplication>

#include "QtSoundClip.h"
#include "SilentSoundClip.h"

SoundClip::Factory SoundClip::audible() {
  return [](const QUrl& source, LoadEnded loadEnded) {
    return std::make_unique<QtSoundClip>(source, std::move(loadEnded));
  };
}

SoundClip::Factory SoundClip::silent() {
  return [](const QUrl&, LoadEnded) { return std::make_unique<SilentSoundClip>(); };
}

SoundClip::Factory SoundClip::forPlatform() {
  const QString platform = qGuiApp ? QGuiApplication::platformName() : QString();
  const bool quiet = platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
  return quiet ? silent() : audible();
}
