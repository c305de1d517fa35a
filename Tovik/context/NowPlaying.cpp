#include "NowPlaying.h"

NowPlaying& NowPlaying::shared() {
  static auto* nowPlaying = new NowPlaying();
  return *nowPlaying;
}

void NowPlaying::start() { started_ = true; }

void NowPlaying::send(const QString& command) {
  if (!track()) return;
  if (command == QLatin1String("playpause")) isPlaying.set(!isPlaying());
}
