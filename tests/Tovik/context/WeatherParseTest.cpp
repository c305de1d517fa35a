/*
 * Checks how WeatherStore turns reply text into forecasts and places and how it words and
 * symbolises the values, with fixed JSON and no network. Forecast cases pass through
 * parseForecast() with a fixed noon as the present, so which hours count as upcoming never depends
 * on the real clock. A missing required value makes the whole result empty, while a bad hourly
 * entry only drops itself. The remaining tables cover weather codes, rounding and symbols.
 */
#include <gtest/gtest.h>

#include "WeatherStore.h"

namespace {
using Condition = WeatherStore::Condition;

// The offset of 3600 seconds equals utc_offset_seconds in the replies. The hourly times carry no
// offset of their own, so they compare correctly only if both agree.
const QDateTime noon{QDate(2026, 12, 16), QTime(12, 0), Qt::OffsetFromUTC, 3600};

// A reply with the given hourly block (raw JSON) and current "is_day".
QByteArray reply(const QString& hourly, const QString& isDay = R"(, "is_day": 1)") {
  // The first marker sits directly behind the weather code, so the is_day text brings its own
  // leading comma. The hourly block gets a trailing one only when it is not empty; otherwise the
  // reply would not be valid JSON.
  return QStringLiteral(R"({"utc_offset_seconds": 3600,
    "current": {"temperature_2m": 3.6, "weather_code": 3%1},
    %2
    "daily": {"temperature_2m_max": [4.6], "temperature_2m_min": [-0.5]}})")
      .arg(isDay, hourly.isEmpty() ? QString() : hourly + ",")
      .toUtf8();
}

// Uses the same day and offset as noon, so an hour from a table can be compared directly with a
// parsed time.
QDateTime at(int hour) { return QDateTime(QDate(2026, 12, 16), QTime(hour, 0), Qt::OffsetFromUTC, 3600); }

}  // namespace

TEST(WeatherParse, HoursAreTheNextFourValidOnesAfterNow) {
  struct Case {
    const char* name;
    QString hourly;
    std::vector<int> hours;
  };
  // Seven hours, of which 11:00 and 12:00 are not after noon. Five remain, so one can be dropped
  // and four are still found.
  const QString times = R"("time": ["2026-12-16T11:00", "2026-12-16T12:00", "2026-12-16T13:00",
      "2026-12-16T14:00", "2026-12-16T15:00", "2026-12-16T16:00", "2026-12-16T17:00"])";
  // Entries are matched by index across the three arrays. With four codes, only 11:00 to 14:00 are
  // covered, and of those 13:00 and 14:00 lie ahead. "2026-12-16T15" has no minutes and counts as
  // unreadable, just like "tomorrow".
  const std::vector<Case> cases{
      {"past and present hours skipped, four taken",
       R"("hourly": {)" + times + R"(, "temperature_2m": [1, 2, 3, 4, 5, 6, 7], "weather_code": [0, 0, 0, 0, 0, 0, 0]})",
       {13, 14, 15, 16}},
      {"a null temperature is skipped and the next one fills in",
       R"("hourly": {)" + times + R"(, "temperature_2m": [1, 2, null, 4, 5, 6, 7], "weather_code": [0, 0, 0, 0, 0, 0, 0]})",
       {14, 15, 16, 17}},
      {"entries past the end of the code array are skipped",
       R"("hourly": {)" + times + R"(, "temperature_2m": [1, 2, 3, 4, 5, 6, 7], "weather_code": [0, 0, 0, 0]})",
       {13, 14}},
      {"an unreadable time is skipped",
       R"("hourly": {"time": ["2026-12-16T13:00", "tomorrow", "2026-12-16T15"], "temperature_2m": [1, 2, 3],
          "weather_code": [0, 0, 0]})",
       {13}},
      {"no hourly block", "", {}},
      {"hourly times not a list", R"("hourly": {"time": "x", "temperature_2m": [1], "weather_code": [0]})", {}},
  };
  for (const Case& c : cases) {
    const auto weather = WeatherStore::parseForecast(reply(c.hourly), noon);
    // A missing or malformed hourly block must not cost the current weather, so a forecast is
    // expected in every case, if need be with no hours.
    ASSERT_TRUE(weather) << c.name;
    std::vector<QDateTime> expected;
    for (int h : c.hours) expected.push_back(at(h));
    std::vector<QDateTime> got;
    for (const auto& hour : weather->hours) got.push_back(hour.time);
    EXPECT_EQ(got, expected) << c.name;
    // The time passed in is kept as the fetch time.
    EXPECT_EQ(weather->fetched, noon);
  }
}

TEST(WeatherParse, DayAndNight) {
  EXPECT_TRUE(WeatherStore::parseForecast(reply("", R"(, "is_day": 1)"), noon)->isDay);
  EXPECT_FALSE(WeatherStore::parseForecast(reply("", R"(, "is_day": 0)"), noon)->isDay);
  // An absent flag means day, and so does one that is not a number, as in the next check.
  EXPECT_TRUE(WeatherStore::parseForecast(reply("", ""), noon)->isDay);
  EXPECT_TRUE(WeatherStore::parseForecast(reply("", R"(, "is_day": "no")"), noon)->isDay);
  // Three hours but only two is_day entries, so the last hour has to fall back to day without
  // being dropped.
  const auto hours = WeatherStore::parseForecast(
      reply(R"("hourly": {"time": ["2026-12-16T13:00", "2026-12-16T14:00", "2026-12-16T15:00"],
               "temperature_2m": [1, 2, 3], "weather_code": [61, 0, 0], "is_day": [0, 1]})"),
      noon)->hours;
  ASSERT_EQ(hours.size(), 3u);
  // Code 61 is rain and the flag 0 makes it night.
  EXPECT_EQ(hours[0], (WeatherStore::Hour{at(13), 1, Condition::rain, false}));
  EXPECT_TRUE(hours[1].isDay);
  EXPECT_TRUE(hours[2].isDay);  // past the end of "is_day"
}

TEST(WeatherParse, RepliesWithoutTheRequiredValuesGiveNothing) {
  // Besides text that is not a JSON object, each reply spoils one required value: no daily block,
  // a temperature given as text, no weather code, an empty list of highs, and a null high.
  for (const char* text : {
           "", "[]", "not json", R"({"current": {"temperature_2m": 1, "weather_code": 0}})",
           R"({"current": {"temperature_2m": "1", "weather_code": 0}, "daily": {"temperature_2m_max": [1], "temperature_2m_min": [0]}})",
           R"({"current": {"temperature_2m": 1}, "daily": {"temperature_2m_max": [1], "temperature_2m_min": [0]}})",
           R"({"current": {"temperature_2m": 1, "weather_code": 0}, "daily": {"temperature_2m_max": [], "temperature_2m_min": [0]}})",
           R"({"current": {"temperature_2m": 1, "weather_code": 0}, "daily": {"temperature_2m_max": [null], "temperature_2m_min": [0]}})",
       })
    EXPECT_FALSE(WeatherStore::parseForecast(text, noon)) << text;
}

TEST(WeatherParse, Places) {
  struct Case {
    const char* text;
    std::optional<WeatherStore::Place> place;
  };
  // The first result is used and the incomplete "X" behind it does no harm. The name and both
  // coordinates are required with their proper types, whereas a country that is missing or not
  // text becomes empty.
  const std::vector<Case> cases{
      {R"({"results": [{"name": "Berlin", "latitude": 52.5, "longitude": 13.4, "country": "Germany"}, {"name": "X"}]})",
       WeatherStore::Place{"Berlin", "Germany", 52.5, 13.4}},
      {R"({"results": [{"name": "Nauru", "latitude": -0.5, "longitude": 166.9}]})",
       WeatherStore::Place{"Nauru", "", -0.5, 166.9}},
      {R"({"results": [{"name": "Odd", "latitude": 1, "longitude": 2, "country": 7}]})",
       WeatherStore::Place{"Odd", "", 1, 2}},
      {R"({"results": []})", std::nullopt},
      {R"({"results": [{"name": "Berlin", "latitude": "52.5", "longitude": 13.4}]})", std::nullopt},
      {R"({"results": [{"latitude": 52.5, "longitude": 13.4}]})", std::nullopt},
      {R"({"results": ["Berlin"]})", std::nullopt},
      {R"([{"name": "Berlin"}])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WeatherStore::parsePlace(c.text), c.place) << c.text;
  EXPECT_EQ((WeatherStore::Place{"Berlin", "Germany", 0, 0}).label(), "Berlin, Germany");
  // Without a country the label is the bare name, with no trailing comma.
  EXPECT_EQ((WeatherStore::Place{"Nauru", "", 0, 0}).label(), "Nauru");
}

TEST(WeatherParse, WeatherCodes) {
  struct Case {
    std::vector<long long> codes;
    Condition condition;
  };
  // Cloudy is also the fallback for codes without a condition of their own, including negative
  // ones and those beyond 99. The gaps are tested at their edges: 67 is rain, 68 to 70 are cloudy,
  // 71 is snow.
  const std::vector<Case> cases{
      {{0}, Condition::clear},
      {{1, 2}, Condition::partlyCloudy},
      {{3, 68, 69, 70, 78, 79, 83, 84, -1, 4, 44, 100, 1000}, Condition::cloudy},
      {{45, 48}, Condition::fog},
      {{51, 55, 57}, Condition::drizzle},
      {{61, 66, 67, 80, 82}, Condition::rain},
      {{71, 77, 85, 86}, Condition::snow},
      {{95, 96, 99}, Condition::thunder},
  };
  for (const Case& c : cases)
    for (long long code : c.codes) EXPECT_EQ(WeatherStore::conditionFromWMO(code), c.condition) << code;
  // A fractional code reads as its whole part.
  const auto weather = WeatherStore::parseForecast(
      R"({"current": {"temperature_2m": 1, "weather_code": 61.7}, "daily": {"temperature_2m_max": [1], "temperature_2m_min": [0]}})",
      noon);
  // 61.7 is cut to 61, which is rain; refusing fractions would have given no forecast or the
  // cloudy fallback.
  EXPECT_EQ(weather->condition, Condition::rain);
}

TEST(WeatherParse, Degrees) {
  struct Case {
    double temperature;
    const char* text;
  };
  // Halves round away from zero, so 2.5 gives 3 and -21.5 gives -22. -0.4 rounds to zero and must
  // not show a minus sign. NaN and values far too large for a whole number, such as 1e300, show
  // dashes.
  for (const Case& c : {Case{21.4, "21°"}, Case{21.5, "22°"}, Case{-21.5, "-22°"}, Case{2.5, "3°"}, Case{-0.5, "-1°"},
                        Case{-0.4, "0°"}, Case{0, "0°"}, Case{std::nan(""), "--°"}, Case{1e300, "--°"}})
    EXPECT_EQ(WeatherStore::degrees(c.temperature), QString::fromUtf8(c.text)) << c.temperature;
}

TEST(WeatherParse, ConditionSymbols) {
  struct Case {
    Condition condition;
    const char* day;
    const char* night;
  };
  // Only clear and partly cloudy skies have a night symbol of their own; the other six conditions
  // look the same by day and by night.
  for (const Case& c : {Case{Condition::clear, "sun.max.fill", "moon.stars.fill"},
                        Case{Condition::partlyCloudy, "cloud.sun.fill", "cloud.moon.fill"},
                        Case{Condition::cloudy, "cloud.fill", "cloud.fill"},
                        Case{Condition::fog, "cloud.fog.fill", "cloud.fog.fill"},
                        Case{Condition::drizzle, "cloud.drizzle.fill", "cloud.drizzle.fill"},
                        Case{Condition::rain, "cloud.rain.fill", "cloud.rain.fill"},
                        Case{Condition::snow, "cloud.snow.fill", "cloud.snow.fill"},
                        Case{Condition::thunder, "cloud.bolt.rain.fill", "cloud.bolt.rain.fill"}}) {
    EXPECT_EQ(WeatherStore::symbol(c.condition, true), c.day);
    EXPECT_EQ(WeatherStore::symbol(c.condition, false), c.night);
  }
}
