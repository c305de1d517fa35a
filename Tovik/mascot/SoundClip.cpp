/*
 * Chooses between clips that sound and clips that do not, and hands out the factory that makes
 * them.
 */
#include "SoundClip.h"

#include <QGuiApplication>

#include "QtSoundClip.h"
#include "SilentSoundClip.h"
#include "WavCheck.h"

SoundClip::Factory SoundClip::audible() {
  return [](const QUrl& source, LoadEnded loadEnded) -> std::unique_ptr<SoundClip> {
    // The file check needs Qt's resource path, so "qrc:/sounds/a.wav" becomes ":/sounds/a.wav";
    // other sources must be local files.
    const QString path = source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path() : source.toLocalFile();
    if (!WavCheck::isCompleteFile(path)) return nullptr;
    return std::make_unique<QtSoundClip>(source, std::move(loadEnded));
  };
}

SoundClip::Factory SoundClip::silent() {
  // The load callback is dropped uncalled; SoundEngine acts only on failures, so it misses
  // nothing.
  return [](const QUrl&, LoadEnded) { return std::make_unique<SilentSoundClip>(); };
}

bool SoundClip::quietPlatform() {
  const QString platform = qGuiApp ? QGuiApplication::platformName() : QString();
  return platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
         qEnvironmentVariable("TOVIK_SOUNDS") == QLatin1String("off");
}

SoundClip::Factory SoundClip::forPlatform() { return quietPlatform() ? silent() : audible(); }
