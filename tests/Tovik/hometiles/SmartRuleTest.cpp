/*
 * Compares tables of inputs with the rules that decide what the two home tiles show and say. A
 * tile's chosen kind goes through resolve() together with a context of what is going on, and Smart
 * is replaced there by a concrete kind. Further tables cover the names of the kinds, when a
 * meeting counts as soon, which page a tile opens and the battery's status line. The rules are
 * called directly, with no grid or rendering. Only the battery cases need an object, a monitor
 * that is handed one reading.
 */
#include <gtest/gtest.h>

#include "BatteryMonitor.h"
#include "BatteryWidget.h"
#include "HomeTile.h"
#include "HomeWidget.h"

namespace {
using W = HomeWidget;
using Context = HomeWidgets::Context;

// The three flags are positional: a meeting soon, music playing, a battery to show. Swapping two
// of them would still compile and quietly change what every row below means.
constexpr Context nothing{false, false, false};
constexpr Context laptop{false, false, true};
constexpr Context music{false, true, false};
constexpr Context meetingAndMusic{true, true, false};
constexpr Context everything{true, true, true};
}  // namespace

TEST(HomeWidgetKinds, TitlesSymbolsAndRawValues) {
  struct Case {
    W widget;
    const char* raw;
    const char* title;
    const char* symbol;
  };
  // The rows stand in the order of HomeWidgets::allCases, because the loop compares the two lists
  // index by index. A new or moved kind needs its row at the same position.
  const std::vector<Case> cases{
      {W::smart, "smart", "Smart", "sparkles"},           {W::clock, "clock", "Clock", "clock"},
      {W::nowPlaying, "nowPlaying", "Now playing", "music.note"}, {W::meeting, "meeting", "Next meeting", "calendar"},
      {W::shelf, "shelf", "Shelf", "tray"},               {W::clipboard, "clipboard", "Clipboard", "doc.on.clipboard"},
      {W::battery, "battery", "Battery", "battery.75"},   {W::weather, "weather", "Weather", "cloud.sun"},
  };
  // Stops the test on a mismatch, since the loop uses one index for both lists and would read past
  // the end of the shorter allCases.
  ASSERT_EQ(cases.size(), HomeWidgets::allCases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(HomeWidgets::allCases[i], c.widget);
    EXPECT_EQ(HomeWidgets::rawValue(c.widget), c.raw);
    EXPECT_EQ(HomeWidgets::fromRawValue(c.raw), c.widget);
    EXPECT_EQ(HomeWidgets::title(c.widget), c.title);
    EXPECT_EQ(HomeWidgets::symbol(c.widget), c.symbol);
  }
  // Raw values are matched by exact case: "clock" is known, while the title "Clock" and an empty
  // string give no kind.
  EXPECT_FALSE(HomeWidgets::fromRawValue("Clock"));
  EXPECT_FALSE(HomeWidgets::fromRawValue(""));
}

TEST(HomeWidgetSmartRule, ResolvesBothTiles) {
  struct Case {
    const char* name;
    W first, second;
    Context context;
    W shownFirst, shownSecond;
  };
  // Smart takes the first kind that applies and is not on the other tile: a meeting that is soon,
  // music, the battery, the clock, then the meeting even when none is soon. A left Smart avoids a
  // fixed right tile, and a right Smart avoids what the left one ended up showing. With two Smart
  // tiles and nothing happening, the left falls through to the clock, so the right falls one step
  // further to the meeting.
  const std::vector<Case> cases{
      {"default tiles, nothing happening", W::clock, W::smart, nothing, W::clock, W::meeting},
      {"default tiles on a laptop", W::clock, W::smart, laptop, W::clock, W::battery},
      {"default tiles, music", W::clock, W::smart, music, W::clock, W::nowPlaying},
      {"default tiles, a meeting soon beats music", W::clock, W::smart, {true, true, true}, W::clock, W::meeting},
      {"two Smart tiles, meeting and music", W::smart, W::smart, meetingAndMusic, W::meeting, W::nowPlaying},
      {"two Smart tiles, nothing happening", W::smart, W::smart, nothing, W::clock, W::meeting},
      {"two Smart tiles, everything", W::smart, W::smart, everything, W::meeting, W::nowPlaying},
      {"Smart beside a fixed meeting skips it for music", W::smart, W::meeting, meetingAndMusic, W::nowPlaying,
       W::meeting},
      {"Smart beside a fixed meeting, then the battery", W::smart, W::meeting, {true, false, true}, W::battery,
       W::meeting},
      {"Smart beside a fixed meeting, then the clock", W::smart, W::meeting, {true, false, false}, W::clock,
       W::meeting},
      {"Smart beside a fixed clock", W::smart, W::clock, nothing, W::meeting, W::clock},
      {"fixed tiles stay, even the same kind twice", W::weather, W::weather, everything, W::weather, W::weather},
      {"right Smart avoids what the left shows", W::battery, W::smart, laptop, W::battery, W::clock},
  };
  for (const Case& c : cases) {
    const auto [first, second] = HomeWidgets::resolve(c.first, c.second, c.context);
    EXPECT_EQ(first, c.shownFirst) << c.name;
    EXPECT_EQ(second, c.shownSecond) << c.name;
  }
  // std::nullopt means there is no neighbour to avoid.
  EXPECT_EQ(HomeWidgets::resolveSmart(std::nullopt, music), W::nowPlaying);
  EXPECT_EQ(HomeWidgets::resolveSmart(W::clock, nothing), W::meeting);
  // Never Smart, whatever it avoids.
  for (W avoid : HomeWidgets::allCases) EXPECT_NE(HomeWidgets::resolveSmart(avoid, nothing), W::smart);
}

TEST(HomeWidgetSmartRule, AMeetingIsSoonUnderTenMinutesAwayAndWhileItRuns) {
  struct Case {
    double seconds;
    bool soon;
  };
  // The limit is strict and not rounded to whole seconds: 599.999 is soon, 600 is not. Negative
  // seconds mean the meeting has already begun, so -600 is one that started ten minutes ago.
  for (const Case& c : {Case{599, true}, Case{599.999, true}, Case{600, false}, Case{601, false}, Case{0, true},
                        Case{-600, true}, Case{540, true}})
    EXPECT_EQ(HomeWidgets::isMeetingSoon(c.seconds), c.soon) << c.seconds;
}

TEST(HomeTileTargets, DetailView) {
  using V = IslandView;
  struct Case {
    W widget;
    bool meeting, track;
    std::optional<V> view;
  };
  // Clock and meeting open a page only when there is a meeting, and now playing only when there is
  // a track; the flag of the other kind does not help. Shelf and clipboard open theirs with both
  // flags off, while battery, weather and Smart have none even with both on.
  const std::vector<Case> cases{
      {W::clock, true, false, V::upNext},      {W::clock, false, true, std::nullopt},
      {W::meeting, true, false, V::upNext},    {W::meeting, false, false, std::nullopt},
      {W::nowPlaying, false, true, V::nowPlaying}, {W::nowPlaying, true, false, std::nullopt},
      {W::shelf, false, false, V::upload},     {W::clipboard, false, false, V::clipboard},
      {W::battery, true, true, std::nullopt},  {W::weather, true, true, std::nullopt},
      {W::smart, true, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HomeTile::detailView(c.widget, c.meeting, c.track), c.view)
        << HomeWidgets::rawValue(c.widget) << " meeting " << c.meeting << " track " << c.track;
}

TEST(BatteryStatusLine, FromChargingPowerAndMinutesLeft) {
  struct Case {
    bool onAC, charging;
    std::optional<int> minutes;
    const char* line;
  };
  // Hours start at 60 minutes and the rest is padded to two digits: 125 is 2 * 60 + 5, so "2 h
  // 05". On mains power the minutes count only while charging, which is why 300 without charging
  // still reads "Plugged in".
  for (const Case& c : {Case{false, false, 59, "59 min left"}, Case{false, false, 60, "1 h 00 left"},
                        Case{false, false, 125, "2 h 05 left"}, Case{false, false, std::nullopt, "Estimating…"},
                        Case{true, true, 45, "Full in 45 min"}, Case{true, true, std::nullopt, "Plugged in"},
                        Case{true, false, 300, "Plugged in"}, Case{true, false, std::nullopt, "Plugged in"}}) {
    BatteryMonitor battery;
    battery.apply(BatteryMonitor::Reading{c.onAC, 50, c.charging, c.minutes});
    // fromUtf8 is needed for the ellipsis in "Estimating…", which is not an ASCII character.
    EXPECT_EQ(BatteryWidget::statusLine(battery), QString::fromUtf8(c.line));
  }
}
