#pragma once
// The weather, refreshed every 30 minutes while the weather preference is on.
// Until it is built, start and stop only record whether it runs and no
// weather is known.

#include <optional>

#include "Published.h"

struct Weather {
  enum class Condition { clear, partlyCloudy, cloudy, fog, drizzle, rain, snow, thunder };
  Condition condition = Condition::clear;
  bool operator==(const Weather&) const = default;

  // Drizzle, rain and thunder: the mascot holds up its umbrella.
  static bool isRainy(Condition condition);
};

class WeatherStore {
 public:
  static WeatherStore& shared();
  void start();
  void stop();
  bool isRunning() const { return running_; }

  Published<std::optional<Weather>> weather;

 private:
  bool running_ = false;
};
