#include "SoundEngine.h"

#include <algorithm>
#include <cmath>

SoundEngine& SoundEngine::shared() {
  static auto* engine = new SoundEngine();  // lives as long as the process
  return *engine;
}

void SoundEngine::setVolume(float volume) {
  if (std::isnan(volume)) return;
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void SoundEngine::play(const QString& name) { emit played(name); }
