/*
 * Drives the weather tile through its situations: a reading by day or night, loading, an error,
 * switched off, and no city. Each situation is written into a fresh harness's app state and
 * weather store, and the tile is then asked for its state, controls and tooltip, either by itself
 * or through the home grid. The "Open Settings" pill is followed to the notification it posts.
 * Other tests cover the tooltip's text in two locales, its escaping and the words for conditions,
 * and the last one saves pictures of every situation.
 */
#include <gtest/gtest.h>

#include "NotificationName.h"
#include "TileTestSupport.h"
#include "WeatherWidget.h"

namespace {
using Condition = WeatherStore::Condition;
using State = WeatherWidget::State;

const WeatherStore::Place berlin{"Berlin", "Germany", 52.52, 13.41};

// The numbers are picked for their rounding: 4.6 shows as 5°, -0.5 as -1° and 21.5 as 22°, so
// halves go away from zero. The hours follow the 15:00 base at 16, 17, 18 and 19; the details list
// only the first three.
WeatherStore::Weather reading(bool day) {
  const QDateTime base(QDate(2026, 12, 16), QTime(15, 0), Qt::LocalTime);
  return {day ? 3.6 : -2.5,
          day ? Condition::partlyCloudy : Condition::clear,
          day,
          4.6,
          -0.5,
          {{base.addSecs(3600), 4.4, Condition::rain, day},
           {base.addSecs(7200), 4.1, Condition::partlyCloudy, day},
           {base.addSecs(3 * 3600), 21.5, Condition::thunder, false},
           {base.addSecs(4 * 3600), 2.9, Condition::clear, false}},
          base};
}

// Puts the store in one of the tile's situations.
struct Situation {
  // Also the first part of the saved picture's file name, so it has to be unique among the
  // situations.
  const char* name;
  bool enabled;
  std::optional<WeatherStore::Place> place;
  std::optional<WeatherStore::Weather> weather;
  std::optional<QString> error;
  State state;
};

// Writes all four inputs, the empty ones too, so a situation never rests on a harness default.
void apply(TileHarness& h, const Situation& s) {
  h.state.weatherEnabled.set(s.enabled);
  h.weather.place.set(s.place);
  h.weather.weather.set(s.weather);
  h.weather.error.set(s.error);
}

// "weather-off" keeps a place and a full reading to show that the switch outranks them. Loading
// and error share the waiting state and differ only in the store's message.
const std::vector<Situation>& situations() {
  static const std::vector<Situation> all{
      {"weather-reading", true, berlin, reading(true), std::nullopt, State::reading},
      {"weather-night", true, berlin, reading(false), std::nullopt, State::reading},
      {"weather-loading", true, berlin, std::nullopt, std::nullopt, State::waiting},
      {"weather-error", true, berlin, std::nullopt, WeatherStore::unavailableMessage, State::waiting},
      {"weather-off", false, berlin, reading(true), std::nullopt, State::offOrNoPlace},
      {"weather-no-city", true, std::nullopt, std::nullopt, std::nullopt, State::offOrNoPlace},
  };
  return all;
}

}  // namespace

TEST(WeatherTile, StatesAndTheSettingsPill) {
  for (const Situation& s : situations()) {
    TileHarness h;
    apply(h, s);
    EXPECT_EQ(WeatherWidget::state(s.enabled, h.weather), s.state) << s.name;
    WeatherWidget tile(h.state, h.weather, h.notifications, h.locale);
    const auto controls = tile.controls(QRectF(0, 0, 180, 84));
    // The pill belongs to offOrNoPlace alone. This has to be an ASSERT, as controls[0] is read
    // below.
    ASSERT_EQ(controls.size(), s.state == State::offOrNoPlace ? 1u : 0u) << s.name;
    EXPECT_EQ(tile.toolTip().isEmpty(), s.state != State::reading) << s.name;
    if (controls.empty()) continue;
    EXPECT_EQ(controls[0].name, "Open Settings");
    int opened = 0;
    h.notifications.addObserver(NotificationName::openFullSettings, [&](const Notification& n) {
      EXPECT_FALSE(n.object.isValid());
      ++opened;
    });
    controls[0].action();
    // The count is read right after the action, so the notification must arrive before action()
    // returns.
    EXPECT_EQ(opened, 1) << s.name;
  }
}

// No situation is applied here: the harness's weather store has been given no place, which is
// enough for the tile to offer its pill.
TEST(WeatherTile, ThePillInTheGridIsAControlAndTheRestOfTheTileDoesNothing) {
  TileHarness h;
  h.state.homeTile1.set(HomeWidget::weather);
  auto grid = h.grid();
  int opened = 0;
  h.notifications.addObserver(NotificationName::openFullSettings, [&](const Notification&) { ++opened; });
  // Holds a copy of the control, as the list returned by controls() lives only as long as the
  // loop.
  std::optional<IslandPage::Control> pill;
  for (const auto& c : grid->controls())
    if (c.name == "Open Settings") pill = c;
  ASSERT_TRUE(pill);
  EXPECT_TRUE(grid->tileRect(1).contains(pill->rect));
  ASSERT_TRUE(grid->press(pill->rect.center(), 100));
  grid->release(pill->rect.center(), 100);
  EXPECT_EQ(opened, 1);
  // A point 20 in from the tile's right edge and 20 below its top misses the pill. press() then
  // reports that nothing took it, and the view stays on the overview.
  EXPECT_FALSE(grid->press(grid->tileRect(1).topRight() + QPointF(-20, 20), 100));
  EXPECT_EQ(h.state.view(), IslandView::overview);
}

TEST(WeatherTile, DetailsLinesInTheLocale) {
  const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  const QString us4 = WeatherWidget::hourLine(reading(true).hours[0], us);
  EXPECT_EQ(WeatherWidget::weatherDetails(reading(true), berlin, us),
            "Berlin, Germany\nHigh 5° · Low -1°\n" + us4 + "\n" + WeatherWidget::hourLine(reading(true).hours[1], us) +
                "\n" + WeatherWidget::hourLine(reading(true).hours[2], us));
  // The locale's hour: "4 PM" and "16 Uhr", each followed by the reading.
  EXPECT_TRUE(us4.startsWith("4")) << us4.toStdString();
  // The start and end are checked apart, leaving open which kind of space the locale puts between
  // "4" and "PM". 4.4 rounds down to 4°.
  EXPECT_TRUE(us4.endsWith("PM: 4°, Rain")) << us4.toStdString();
  EXPECT_EQ(WeatherWidget::hourLine(reading(true).hours[0], de), "16 Uhr: 4°, Rain");
  EXPECT_EQ(WeatherWidget::hourLine(reading(true).hours[2], de), "18 Uhr: 22°, Thunderstorm");

  WeatherStore::Weather noHours = reading(true);
  noHours.hours.clear();
  // An empty country leaves out the comma, and without hours the text ends after the high and low,
  // with no trailing line break.
  EXPECT_EQ(WeatherWidget::weatherDetails(noHours, {"Nauru", "", 0, 0}, us), "Nauru\nHigh 5° · Low -1°");
  noHours.hours = {reading(true).hours[0]};
  EXPECT_EQ(WeatherWidget::weatherDetails(noHours, berlin, us).count('\n'), 2);
}

TEST(WeatherTile, WordsForEveryCondition) {
  struct Case {
    Condition condition;
    const char* word;
  };
  // Nothing here walks the enum, so a new condition goes unchecked until it gets a row.
  for (const Case& c : {Case{Condition::clear, "Clear"}, Case{Condition::partlyCloudy, "Partly cloudy"},
                        Case{Condition::cloudy, "Cloudy"}, Case{Condition::fog, "Fog"},
                        Case{Condition::drizzle, "Drizzle"}, Case{Condition::rain, "Rain"},
                        Case{Condition::snow, "Snow"}, Case{Condition::thunder, "Thunderstorm"}})
    EXPECT_EQ(WeatherWidget::word(c.condition), c.word);
}

TEST(WeatherTile, PlaceNamesAreShownAsPlainText) {
  TileHarness h;
  h.state.homeTile1.set(HomeWidget::weather);
  h.state.weatherEnabled.set(true);
  h.weather.place.set(WeatherStore::Place{"<b>Bold</b> & Co", "", 1, 2});
  h.weather.weather.set(reading(true));
  auto grid = h.grid();
  const QString tip = grid->toolTipAt(grid->tileRect(1).center());
  // The name must arrive escaped, or its tags would be taken as formatting in a rich text tooltip.
  EXPECT_TRUE(tip.contains("&lt;b&gt;Bold&lt;/b&gt; &amp; Co")) << tip.toStdString();
  EXPECT_FALSE(tip.contains("<b>"));
  EXPECT_TRUE(grid->toolTipAt(grid->tileRect(2).center()).isEmpty());
}

TEST(WeatherTileRender, EveryStateInBothLocales) {
  const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  for (const QLocale& locale : {us, de})
    for (const Situation& s : situations()) {
      TileHarness h(locale);
      apply(h, s);
      h.state.homeTile1.set(HomeWidget::weather);
      // Both tiles have fixed kinds, so the Smart rule has no say in the picture.
      h.state.homeTile2.set(HomeWidget::clock);
      auto grid = h.grid();
      const QImage image = renderPage(*grid);
      // Two locales by six situations give twelve files, such as "weather-reading-en_US.png".
      // Their look is left to the eye; the test itself only asks for a non-null image.
      saveShot(image, QStringLiteral("%1-%2.png").arg(s.name, locale.name()));
      EXPECT_FALSE(image.isNull());
    }
}
