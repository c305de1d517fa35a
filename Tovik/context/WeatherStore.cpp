#include "WeatherStore.h"

WeatherStore& WeatherStore::shared() {
  static auto* service = new WeatherStore();
  return *service;
}

void WeatherStore::start() { running_ = true; }

void WeatherStore::stop() { running_ = false; }
