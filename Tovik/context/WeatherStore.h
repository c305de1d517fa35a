#pragma once
// The current weather of one place the user chose by name: temperature,
// condition, day or night, today's high and low and the next four hours,
// from the Open-Meteo forecast and place search, refreshed every 30 minutes
// while the weather preference is on. Main thread only; the requests run on
// Qt's network access, which never blocks the main thread.
//
// Replies apply only while they still answer the current question: a
// forecast only for the place still chosen, while the weather is on and no
// newer forecast was asked for; a search only while it is the latest. A slow
// reply for the previous city, or one that arrives after stop(), changes
// nothing.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "Published.h"
#include "Scheduler.h"
#include "WeatherRequest.h"

class UserDefaults;

class WeatherStore {
 public:
  struct Place {
    QString name;
    QString country;  // may be empty
    double latitude = 0;
    double longitude = 0;
    // "Berlin, Germany", or the name alone without a country.
    QString label() const;
    bool operator==(const Place&) const = default;
  };

  enum class Condition { clear, partlyCloudy, cloudy, fog, drizzle, rain, snow, thunder };

  struct Hour {
    QDateTime time;
    double temperature = 0;  // in the unit asked for
    Condition condition = Condition::cloudy;
    bool isDay = true;
    bool operator==(const Hour&) const = default;
  };

  struct Weather {
    double temperature = 0;
    Condition condition = Condition::cloudy;
    bool isDay = true;
    double high = 0;  // today's
    double low = 0;
    std::vector<Hour> hours;  // at most four, all after the reply was read
    QDateTime fetched;
    bool operator==(const Weather&) const = default;
  };

  // Where the store reaches outside itself. The app uses `standard()`.
  struct Services {
    std::function<bool()> weatherEnabled;
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    WeatherRequest::Get get;
    std::function<QDateTime()> now;
    std::function<bool()> isRemoving;  // the self-removal runs: a found city is dropped
    QLocale locale;
    QUrl forecastBase;  // scheme and host, from TOVIK_WEATHER_FORECAST_URL in the app
    QUrl searchBase;    // from TOVIK_WEATHER_SEARCH_URL

    static Services standard();
  };

  static constexpr double refreshInterval = 1800;  // seconds
  static constexpr const char* placeKey = "weatherPlace";
  static inline const QString unavailableMessage = QStringLiteral("Weather unavailable right now.");
  // "Couldn't find “Nowhere”."
  static QString notFoundMessage(const QString& city);

  // Reads the stored place; anything that is no place is no place.
  explicit WeatherStore(Services services);
  WeatherStore(const WeatherStore&) = delete;
  WeatherStore& operator=(const WeatherStore&) = delete;

  static WeatherStore& shared();

  // Refreshes now and every 30 minutes while the preference is on; a second
  // start does nothing.
  void start();
  // Stops refreshing and forgets the weather (the place and error stay);
  // answers still on their way are dropped.
  void stop();
  bool isRunning() const { return ticker_.isPending(); }
  // Asks for the chosen place's forecast, when the weather is on and a place
  // is chosen.
  void refresh();
  // Searches the typed city (trimmed; blank text searches nothing); the
  // first match becomes the place.
  void setCity(const QString& text);

  Published<std::optional<Place>> place;
  Published<std::optional<Weather>> weather;
  Published<std::optional<QString>> error;
  Published<bool> searching{false};

  // The addresses; none when they cannot be built.
  static std::optional<QUrl> forecastURL(const Place& place, const QUrl& base, const QLocale& locale);
  static std::optional<QUrl> geocodingURL(const QString& city, const QUrl& base);
  // Replies; none when they do not hold what is needed.
  static std::optional<Weather> parseForecast(const QByteArray& reply, const QDateTime& now);
  static std::optional<Place> parsePlace(const QByteArray& reply);
  // The temperature rounded half away from zero, and "°": 21.5 gives "22°".
  static QString degrees(double temperature);
  static Condition conditionFromWMO(long long code);
  // The symbol name the tile draws.
  static QString symbol(Condition condition, bool isDay);

 private:
  void applyForecast(const Place& asked, uint64_t generation, const std::optional<QByteArray>& reply);
  void applySearch(const QString& city, uint64_t generation, const std::optional<QByteArray>& reply);
  void storePlace(const Place& chosen);

  Services services_;
  ScheduledWork ticker_;
  uint64_t forecastGeneration_ = 0;
  uint64_t searchGeneration_ = 0;
};
