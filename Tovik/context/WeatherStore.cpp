/*
 * Holds the chosen place and its weather, both read from Open-Meteo. setCity() searches for a
 * place, applySearch() stores it and calls refresh(), and applyForecast() publishes the parsed
 * reply; a ticker repeats refresh() while the weather is enabled. Replies arrive later and perhaps
 * out of order, so searches and forecasts each have a generation counter, and a reply counts only
 * if its number is still the newest. The static functions build addresses and parse replies
 * without touching the store.
 */
#include "WeatherStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <cmath>

#include "QtScheduler.h"
#include "Uninstaller.h"
#include "UserDefaults.h"

namespace {

const QString forecastDefault = QStringLiteral("https://api.open-meteo.com");
const QString searchDefault = QStringLiteral("https://geocoding-api.open-meteo.com");
// Used for both the current and the hourly values, so readHours() and parseForecast() look up the
// same names.
const QString fields = QStringLiteral("temperature_2m,weather_code,is_day");

// A variable set to an empty text counts as unset. A malformed one is not replaced by the
// fallback: address() refuses it and no request is sent.
QUrl baseFromEnvironment(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return QUrl(value.isEmpty() ? fallback : value);
}

// Every value is percent-encoded in full, so text the user typed cannot add
// or change a parameter ("&", "=", "#", "+"). The comma of the field lists
// stays as it is.
std::optional<QUrl> address(const QUrl& base, const QString& path, const std::vector<std::pair<QString, QString>>& items) {
  // The host test catches a base such as "localhost:8080", which parses as a scheme and a path.
  if (!base.isValid() || base.host().isEmpty()) return std::nullopt;
  QString query;
  for (const auto& [key, value] : items) {
    if (!query.isEmpty()) query += '&';
    query += key + '=' + QString::fromLatin1(QUrl::toPercentEncoding(value, ","));
  }
  QUrl url = base;
  // One trailing slash is dropped because `path` brings its own: "/api/" and "/v1/search" give
  // "/api/v1/search".
  url.setPath(base.path().chopped(base.path().endsWith('/') ? 1 : 0) + path);
  // The values are already encoded, "A&B" as "A%26B"; strict mode takes the query as written
  // instead of repairing it.
  url.setQuery(query, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::optional<double> number(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

std::optional<double> firstNumber(const QJsonObject& object, const QString& key) {
  const QJsonValue array = object.value(key);
  if (!array.isArray() || array.toArray().isEmpty()) return std::nullopt;
  return number(array.toArray().first());
}

// 1 is day; anything missing or not a number counts as day too.
bool isDayValue(const QJsonValue& value) { return !value.isDouble() || value.toDouble() == 1; }

// Converting a huge or non-finite double to an integer is undefined, so those become -1, which
// conditionFromWMO() shows as cloudy. Fractions are cut: 61.9 gives 61.
long long codeOf(double value) {
  if (!std::isfinite(value) || std::abs(value) > 1e9) return -1;
  return static_cast<long long>(value);
}

// Gives up to four hours after `now`, read from parallel arrays in which index i means the same
// hour. Missing arrays give an empty list, which parseForecast() accepts; a faulty entry is
// skipped and does not use up one of the four.
std::vector<WeatherStore::Hour> readHours(const QJsonObject& reply, const QDateTime& now) {
  const QJsonValue hourly = reply.value(QStringLiteral("hourly"));
  if (!hourly.isObject()) return {};
  const QJsonObject h = hourly.toObject();
  const QJsonValue times = h.value(QStringLiteral("time"));
  const QJsonValue temperatures = h.value(QStringLiteral("temperature_2m"));
  const QJsonValue codes = h.value(QStringLiteral("weather_code"));
  if (!times.isArray() || !temperatures.isArray() || !codes.isArray()) return {};
  const QJsonValue days = h.value(QStringLiteral("is_day"));
  const int offset = static_cast<int>(number(reply.value(QStringLiteral("utc_offset_seconds"))).value_or(0));
  const QJsonArray t = times.toArray(), temps = temperatures.toArray(), c = codes.toArray();
  std::vector<WeatherStore::Hour> hours;
  for (qsizetype i = 0; i < t.size() && hours.size() < 4; ++i) {
    // The service gives the place's wall-clock time; the offset places it.
    const QDateTime wall = QDateTime::fromString(t.at(i).toString(), QStringLiteral("yyyy-MM-dd'T'HH:mm"));
    if (!wall.isValid()) continue;
    // At an offset of 7200 a wall time of 14:00 is 12:00 UTC, so the comparison with `now` holds
    // whatever zone the computer is in.
    const QDateTime time(wall.date(), wall.time(), Qt::OffsetFromUTC, offset);
    // The hour must be strictly later: at exactly 14:00 the first one listed is 15:00. Arrays
    // shorter than the times end in skipped entries.
    if (!(time > now) || i >= temps.size() || i >= c.size()) continue;
    const auto temperature = number(temps.at(i));
    const auto code = number(c.at(i));
    if (!temperature || !code) continue;
    // When is_day is shorter than the times, at(i) gives an undefined value, which counts as day.
    const bool day = !days.isArray() || isDayValue(days.toArray().at(i));
    hours.push_back({time, *temperature, WeatherStore::conditionFromWMO(codeOf(*code)), day});
  }
  return hours;
}

// Reads back the four keys storePlace() writes. One that is missing or of the wrong type discards
// the whole place, so no half-read coordinates reach a request.
std::optional<WeatherStore::Place> placeFrom(const CodexJSON& stored) {
  const auto* name = stored["name"].stringValue();
  const auto* country = stored["country"].stringValue();
  const auto latitude = stored["latitude"].numberValue();
  const auto longitude = stored["longitude"].numberValue();
  if (!stored.isObject() || !name || !country || !latitude || !longitude) return std::nullopt;
  return WeatherStore::Place{QString::fromStdString(*name), QString::fromStdString(*country), *latitude, *longitude};
}

}  // namespace

QString WeatherStore::Place::label() const { return country.isEmpty() ? name : name + QStringLiteral(", ") + country; }

QString WeatherStore::notFoundMessage(const QString& city) {
  return QStringLiteral("Couldn't find \u201C") + city + QStringLiteral("\u201D.");
}

WeatherStore::Services WeatherStore::Services::standard() {
  Services services;
  services.defaults = &UserDefaults::standard();
  // Read anew on each call, so a changed setting is seen at the next check. An unset value means
  // off.
  services.weatherEnabled = [] {
    return UserDefaults::standard().value("weatherEnabled").boolValue().value_or(false);
  };
  services.scheduler = &QtScheduler::shared();
  services.get = [](const QUrl& url, WeatherRequest::Done done) {
    // Created at the first request, shared by all later ones and never deleted.
    static auto* session = new QNetworkAccessManager();
    WeatherRequest::get(*session, url, std::move(done));
  };
  services.now = [] { return QDateTime::currentDateTime(); };
  services.isRemoving = [] { return Uninstaller::isRemoving.load(); };
  services.forecastBase = baseFromEnvironment("TOVIK_WEATHER_FORECAST_URL", forecastDefault);
  services.searchBase = baseFromEnvironment("TOVIK_WEATHER_SEARCH_URL", searchDefault);
  return services;
}

WeatherStore& WeatherStore::shared() {
  static auto* store = new WeatherStore(Services::standard());
  return *store;
}

WeatherStore::WeatherStore(Services services) : services_(std::move(services)) {
  // Without defaults or a readable entry the place stays empty, and refresh() does nothing until a
  // city is found.
  if (services_.defaults) place.setSilently(placeFrom(services_.defaults->value(placeKey)));
}

void WeatherStore::start() {
  // A pending ticker means it has already started, so a second call neither fetches again nor adds
  // a ticker.
  if (!services_.weatherEnabled() || ticker_.isPending()) return;
  refresh();
  ticker_ = services_.scheduler->every(refreshInterval, [this] { refresh(); });
}

void WeatherStore::stop() {
  ticker_.cancel();
  ticker_ = {};
  // Outdates a forecast still under way, which could otherwise bring the weather back after the
  // stop. The place is kept for the next start.
  ++forecastGeneration_;
  weather.set(std::nullopt);
}

void WeatherStore::refresh() {
  if (!services_.weatherEnabled() || !place()) return;
  const auto url = forecastURL(*place(), services_.forecastBase, services_.locale);
  if (!url) return;
  // If request 6 goes out before 5 has answered, the answer to 5 is ignored, whichever comes
  // first.
  const uint64_t generation = ++forecastGeneration_;
  services_.get(*url, [this, asked = *place(), generation](std::optional<QByteArray> reply) {
    applyForecast(asked, generation, reply);
  });
}

void WeatherStore::applyForecast(const Place& asked, uint64_t generation, const std::optional<QByteArray>& reply) {
  // The place and the setting are checked again because either may have changed while the request
  // was running.
  if (generation != forecastGeneration_ || place() != asked || !services_.weatherEnabled()) return;
  const auto read = reply ? parseForecast(*reply, services_.now()) : std::nullopt;
  // Only the error is set: the last good weather stays, and the next successful reply clears the
  // error.
  if (!read) return error.set(unavailableMessage);
  weather.set(read);
  error.set(std::nullopt);
}

void WeatherStore::setCity(const QString& text) {
  const QString city = text.trimmed();
  if (city.isEmpty()) return;
  const auto url = geocodingURL(city, services_.searchBase);
  if (!url) return;
  // Taken only once the address is built, so blank text or an unusable base leaves a running
  // search alone.
  const uint64_t generation = ++searchGeneration_;
  searching.set(true);
  error.set(std::nullopt);
  services_.get(*url, [this, city, generation](std::optional<QByteArray> reply) { applySearch(city, generation, reply); });
}

void WeatherStore::applySearch(const QString& city, uint64_t generation, const std::optional<QByteArray>& reply) {
  // An outdated answer returns before `searching` is cleared, because the newer search is still
  // running.
  if (generation != searchGeneration_) return;
  searching.set(false);
  const auto found = reply ? parsePlace(*reply) : std::nullopt;
  if (!found) return error.set(notFoundMessage(city));
  // Asked after the reply, since removal may have begun during the search; storing now would write
  // settings again.
  if (services_.isRemoving && services_.isRemoving()) return;
  storePlace(*found);
  // Must follow storePlace(), as refresh() reads the place from there. Its new generation also
  // outdates a forecast for the former city.
  refresh();
}

void WeatherStore::storePlace(const Place& chosen) {
  place.set(chosen);
  if (!services_.defaults) return;
  const bool stored = services_.defaults->set(placeKey, CodexJSON{{"name", chosen.name.toStdString()},
                                                                   {"country", chosen.country.toStdString()},
                                                                   {"latitude", chosen.latitude},
                                                                   {"longitude", chosen.longitude}});
  // When the new place cannot be stored, the old entry goes too, or the next start would load the
  // former city.
  if (!stored) services_.defaults->remove(placeKey);
}

std::optional<QUrl> WeatherStore::forecastURL(const Place& place, const QUrl& base, const QLocale& locale) {
  if (!std::isfinite(place.latitude) || !std::isfinite(place.longitude)) return std::nullopt;
  // Only the US system asks for Fahrenheit; a UK imperial locale gets Celsius.
  const bool us = locale.measurementSystem() == QLocale::ImperialUSSystem;
  // Two days are asked for because late in the evening the next four hours reach into tomorrow: at
  // 22:30 only 23:00 is left of today. The first daily entry supplies the high and low.
  return address(base, QStringLiteral("/v1/forecast"),
                 {{"latitude", QString::asprintf("%.4f", place.latitude)},
                  {"longitude", QString::asprintf("%.4f", place.longitude)},
                  {"current", fields},
                  {"hourly", fields},
                  {"daily", QStringLiteral("temperature_2m_max,temperature_2m_min")},
                  {"forecast_days", QStringLiteral("2")},
                  {"timezone", QStringLiteral("auto")},
                  {"temperature_unit", us ? QStringLiteral("fahrenheit") : QStringLiteral("celsius")}});
}

std::optional<QUrl> WeatherStore::geocodingURL(const QString& city, const QUrl& base) {
  return address(base, QStringLiteral("/v1/search"),
                 {{"name", city}, {"count", "1"}, {"language", "en"}, {"format", "json"}});
}

// The current temperature and code and the day's high and low are all required; one missing makes
// the reply count as unavailable. A missing "current" or "daily" becomes an empty object and fails
// the same test.
std::optional<WeatherStore::Weather> WeatherStore::parseForecast(const QByteArray& reply, const QDateTime& now) {
  const QJsonDocument document = QJsonDocument::fromJson(reply);
  if (!document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  const QJsonObject current = root.value(QStringLiteral("current")).toObject();
  const QJsonObject daily = root.value(QStringLiteral("daily")).toObject();
  const auto temperature = number(current.value(QStringLiteral("temperature_2m")));
  const auto code = number(current.value(QStringLiteral("weather_code")));
  const auto high = firstNumber(daily, QStringLiteral("temperature_2m_max"));
  const auto low = firstNumber(daily, QStringLiteral("temperature_2m_min"));
  if (!temperature || !code || !high || !low) return std::nullopt;
  return Weather{*temperature, conditionFromWMO(codeOf(*code)), isDayValue(current.value(QStringLiteral("is_day"))),
                 *high,        *low,                            readHours(root, now),
                 now};
}

// A reply that is not JSON, or has no results, ends at the array test and is reported as a city
// not found. A missing country becomes an empty text, which label() leaves out.
std::optional<WeatherStore::Place> WeatherStore::parsePlace(const QByteArray& reply) {
  const QJsonDocument document = QJsonDocument::fromJson(reply);
  const QJsonValue results = document.object().value(QStringLiteral("results"));
  if (!results.isArray() || results.toArray().isEmpty() || !results.toArray().first().isObject()) return std::nullopt;
  const QJsonObject first = results.toArray().first().toObject();
  const QJsonValue name = first.value(QStringLiteral("name"));
  const auto latitude = number(first.value(QStringLiteral("latitude")));
  const auto longitude = number(first.value(QStringLiteral("longitude")));
  if (!name.isString() || !latitude || !longitude) return std::nullopt;
  return Place{name.toString(), first.value(QStringLiteral("country")).toString(), *latitude, *longitude};
}

QString WeatherStore::degrees(double temperature) {
  // A number no thermometer gives cannot become a whole number.
  if (!std::isfinite(temperature) || std::abs(temperature) > 1e15) return QStringLiteral("--°");
  // Halves round away from zero: 21.5 gives "22°". The whole number also loses the sign of a
  // negative zero, so -0.4 gives "0°" and not "-0°".
  return QString::number(static_cast<long long>(std::round(temperature))) + QStringLiteral("°");
}

// Both ends of each range count, so 61 and 67 are rain. Code 3 and every code not listed,
// including the -1 from codeOf(), end as cloudy.
WeatherStore::Condition WeatherStore::conditionFromWMO(long long code) {
  const auto within = [code](long long from, long long to) { return code >= from && code <= to; };
  if (code == 0) return Condition::clear;
  if (within(1, 2)) return Condition::partlyCloudy;
  if (code == 45 || code == 48) return Condition::fog;
  if (within(51, 57)) return Condition::drizzle;
  if (within(61, 67) || within(80, 82)) return Condition::rain;
  if (within(71, 77) || code == 85 || code == 86) return Condition::snow;
  if (within(95, 99)) return Condition::thunder;
  return Condition::cloudy;
}

// Day and night differ only for clear and partly cloudy. The return after the switch covers a
// value outside the enumerators.
QString WeatherStore::symbol(Condition condition, bool isDay) {
  switch (condition) {
    case Condition::clear: return isDay ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.stars.fill");
    case Condition::partlyCloudy: return isDay ? QStringLiteral("cloud.sun.fill") : QStringLiteral("cloud.moon.fill");
    case Condition::cloudy: return QStringLiteral("cloud.fill");
    case Condition::fog: return QStringLiteral("cloud.fog.fill");
    case Condition::drizzle: return QStringLiteral("cloud.drizzle.fill");
    case Condition::rain: return QStringLiteral("cloud.rain.fill");
    case Condition::snow: return QStringLiteral("cloud.snow.fill");
    case Condition::thunder: return QStringLiteral("cloud.bolt.rain.fill");
  }
  return QStringLiteral("cloud.fill");
}
