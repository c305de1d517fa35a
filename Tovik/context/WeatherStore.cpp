#include "WeatherStore.h"

WeatherStore& WeatherStore::shared() {
  static auto* service = new WeatherStore();
  return *service;
}

void WeatherStore::start() { running_ = true; }

void WeatherStore::stop() { running_ = false; }

bool Weather::isRainy(Condition condition) {
  switch (condition) {
    case Condition::drizzle:
    case Condition::rain:
    case Condition::thunder: return true;
    case Condition::clear:
    case Condition::partlyCloudy:
    case Condition::cloudy:
    case Condition::fog:
    case Condition::snow: return false;
  }
  return false;
}
