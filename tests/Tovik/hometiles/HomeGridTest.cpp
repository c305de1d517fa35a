#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "IslandViewContent.h"
#include "PageStyle.h"
#include "SymbolIcons.h"
#include "TileTestSupport.h"
#include "WeatherWidget.h"

namespace {

QStringList menuTexts(QMenu& menu) {
  QStringList texts;
  for (QAction* a : menu.actions()) texts << a->text();
  return texts;
}

QAction* menuAction(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions())
    if (a->text() == text) return a;
  return nullptr;
}

// The icon a menu entry carries, drawn small: the checkmark and the kind
// symbols differ in their pixels.
QImage iconImage(const QAction* action) { return action->icon().pixmap(32, 32).toImage(); }

}  // namespace

TEST(HomeGrid, SmartFollowsTheDayAtOnceWhenAServicePublishes) {
  TileHarness h;
  auto grid = h.grid();
  int redraws = 0;
  grid->onChange = [&](const QRectF&) { ++redraws; };
  EXPECT_EQ(grid->resolved(), std::pair(HomeWidget::clock, HomeWidget::meeting));

  h.battery.apply(BatteryMonitor::Reading{false, 70, false, 200});
  EXPECT_EQ(grid->resolved().second, HomeWidget::battery);
  h.player.isPlaying.set(true);
  EXPECT_EQ(grid->resolved().second, HomeWidget::nowPlaying);
  h.calendar.next.set(h.meetingIn(599));
  EXPECT_EQ(grid->resolved().second, HomeWidget::meeting);
  h.calendar.next.set(h.meetingIn(600));
  EXPECT_EQ(grid->resolved().second, HomeWidget::nowPlaying);
  h.calendar.next.set(h.meetingIn(-600));  // began ten minutes ago
  EXPECT_EQ(grid->resolved().second, HomeWidget::meeting);
  EXPECT_GE(redraws, 5);

  // The wall clock moving on brings the meeting into range at the next
  // drawing, which comes within the 30-second refresh.
  h.calendar.next.set(h.meetingIn(630));
  EXPECT_EQ(grid->resolved().second, HomeWidget::nowPlaying);
  h.wallClock = h.wallClock.addSecs(31);
  EXPECT_EQ(grid->resolved().second, HomeWidget::meeting);
  EXPECT_LE(*grid->nextRedraw(100), 100 + HomeGridView::refreshInterval);
}

// The island draws a tile's step between frames, for the moment it is due
// at: that drawing shows the time of day of that moment, the clock's next
// second, and so asks next for the second after it.
TEST(HomeGrid, ADrawingAheadOfItsMomentShowsThatMomentsTimeOfDay) {
  TileHarness h;
  h.wallClock = QDateTime(QDate(2026, 12, 16), QTime(15, 0, 59, 900), Qt::LocalTime);
  double clockNow = 100;
  HomeGridView grid(h.sources(), [&] { return h.wallClock; }, [&] { return clockNow; });
  grid.setSize(h.pageSize);
  const QImage before = renderPage(grid, clockNow);
  const double due = *grid.nextRedraw(clockNow);
  ASSERT_GT(due, clockNow + 0.1);
  ASSERT_LT(due, clockNow + 0.2);

  const QImage ahead = renderPage(grid, due);
  EXPECT_NE(ahead, before) << "drawn ahead, the tile shows the minute before";
  EXPECT_GT(*grid.nextRedraw(due), due + 0.9) << "the step drawn ahead is asked for again";
  // As drawn when its moment has come.
  h.wallClock = h.wallClock.addMSecs(std::llround((due - clockNow) * 1000));
  clockNow = due;
  EXPECT_EQ(renderPage(grid, due), ahead);
}

TEST(HomeGrid, TheMenuChecksTheSettingAndWritesOnlyItsSlot) {
  TileHarness h;
  auto grid = h.grid();
  auto menu = grid->menu(2);
  QStringList expected{"Tile 2"};
  for (HomeWidget w : HomeWidgets::allCases) expected << HomeWidgets::title(w);
  EXPECT_EQ(menuTexts(*menu), expected);
  EXPECT_FALSE(menu->actions().first()->isEnabled());
  // Slot 2 is set to Smart while it shows the meeting: the checkmark is at
  // "Smart".
  const QImage check = iconImage(menuAction(*menu, "Smart"));
  EXPECT_NE(check, iconImage(menuAction(*menu, "Clock")));
  EXPECT_NE(check, iconImage(menuAction(*menu, "Next meeting")));
  auto first = grid->menu(1);
  EXPECT_EQ(first->actions().first()->text(), "Tile 1");
  EXPECT_EQ(iconImage(menuAction(*first, "Clock")), check);

  menuAction(*menu, "Battery")->trigger();
  EXPECT_EQ(h.state.homeTile2(), HomeWidget::battery);
  EXPECT_EQ(h.state.homeTile1(), HomeWidget::clock);
  EXPECT_EQ(h.defaults.value("homeTile2"), CodexJSON("battery"));
  EXPECT_EQ(grid->resolved().second, HomeWidget::battery);

  // The slot's content changes with a scale and fade: frames until it ends.
  renderPage(*grid, 100);
  menuAction(*grid->menu(2), "Weather")->trigger();
  renderPage(*grid, 101);
  EXPECT_EQ(grid->nextRedraw(101.1), 101.1);
  renderPage(*grid, 101 + HomeGridView::changeDuration + 0.01);
  EXPECT_GT(*grid->nextRedraw(102), 102.0);
}

TEST(HomeGrid, TapsOpenTheTileTargets) {
  struct Case {
    const char* name;
    HomeWidget first;
    bool meeting;
    std::optional<IslandView> opened;
  };
  const std::vector<Case> cases{
      {"clock without a meeting", HomeWidget::clock, false, std::nullopt},
      {"clock with a meeting", HomeWidget::clock, true, IslandView::upNext},
      {"shelf", HomeWidget::shelf, false, IslandView::upload},
      {"clipboard", HomeWidget::clipboard, false, IslandView::clipboard},
      {"battery", HomeWidget::battery, false, std::nullopt},
      {"weather", HomeWidget::weather, true, std::nullopt},
  };
  for (const Case& c : cases) {
    TileHarness h;
    h.state.view.set(IslandView::overview);
    h.state.homeTile1.set(c.first);
    if (c.meeting) h.calendar.next.set(h.meetingIn(3 * 3600));
    auto grid = h.grid();
    // A click in an empty corner of the tile counts too.
    const QPointF at = grid->tileRect(1).bottomRight() - QPointF(20, 6);
    const bool taken = grid->press(at, 100);
    grid->release(at, 100);
    EXPECT_EQ(taken, c.opened.has_value()) << c.name;
    EXPECT_EQ(h.state.view(), c.opened.value_or(IslandView::overview)) << c.name;
  }
}

TEST(HomeGrid, HoverBrightensOnlyTheBorder) {
  TileHarness h;
  h.state.homeTile1.set(HomeWidget::shelf);
  auto grid = h.grid();
  const QRectF tile = grid->tileRect(1);
  const QImage before = renderPage(*grid, 100, 1);
  EXPECT_TRUE(grid->hover(tile.center()));
  EXPECT_FALSE(grid->hover(tile.center() + QPointF(1, 1)));
  EXPECT_TRUE(grid->isHovered(1));
  const QImage after = renderPage(*grid, 100, 1);
  const QPoint edge(static_cast<int>(tile.center().x()), static_cast<int>(tile.top()));
  EXPECT_GT(qGray(after.pixel(edge)), qGray(before.pixel(edge)));
  // Everything off the border is as it was.
  const QPainterPath inside = PageStyle::continuousRect(tile.adjusted(2, 2, -2, -2), HomeTile::cornerRadius - 2);
  int changed = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y) && inside.contains(QPointF(x + 0.5, y + 0.5)))
        ++changed;
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(grid->hover(std::nullopt));
  EXPECT_FALSE(grid->isHovered(1));
}

TEST(HomeGrid, ContentInsets) {
  const QRectF tile(86, 0, 200, 108);
  EXPECT_EQ(HomeTile::contentRect(tile, HomeWidget::nowPlaying), tile.adjusted(12, 12, -12, -12));
  for (HomeWidget w : HomeWidgets::allCases) {
    if (w == HomeWidget::nowPlaying) continue;
    EXPECT_EQ(HomeTile::contentRect(tile, w), tile.adjusted(14, 12, -14, -12));
  }
}

TEST(HomeGrid, TheOverviewPageIsTheGrid) {
  TileHarness h;
  NotificationCenter centre;
  double now = 100;
  auto page = IslandViewContent::makePage(IslandView::overview, IslandViewContent::build(IslandView::overview, h.state),
                                          {h.state, centre, [&] { return now; }});
  EXPECT_NE(dynamic_cast<HomeGridView*>(page.get()), nullptr);
}

TEST(TileSymbolsSet, EveryKindConditionAndTheCheckmarkHaveAnIcon) {
  QStringList names{"checkmark"};
  for (HomeWidget w : HomeWidgets::allCases) names << HomeWidgets::symbol(w);
  for (auto c : {WeatherStore::Condition::clear, WeatherStore::Condition::partlyCloudy, WeatherStore::Condition::cloudy,
                 WeatherStore::Condition::fog, WeatherStore::Condition::drizzle, WeatherStore::Condition::rain,
                 WeatherStore::Condition::snow, WeatherStore::Condition::thunder})
    names << WeatherStore::symbol(c, true) << WeatherStore::symbol(c, false);
  for (const QString& name : names) {
    const Symbol& s = SymbolIcons::named(name);
    EXPECT_FALSE(s.fill.isEmpty() && s.stroke.isEmpty()) << name.toStdString();
  }
}

TEST(HomeGridRender, OverviewWithDefaultAndSmartTiles) {
  struct Case {
    const char* name;
    HomeWidget first, second;
    bool music;
    bool meeting;
    QLocale locale;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  const std::vector<Case> cases{
      {"overview-default-en_US", HomeWidget::clock, HomeWidget::smart, false, false, us},
      {"overview-default-de_DE", HomeWidget::clock, HomeWidget::smart, false, false, de},
      {"overview-two-smart-meeting-and-music-en_US", HomeWidget::smart, HomeWidget::smart, true, true, us},
      {"overview-two-smart-nothing-en_US", HomeWidget::smart, HomeWidget::smart, false, false, us},
  };
  for (const Case& c : cases) {
    TileHarness h(c.locale);
    h.state.homeTile1.set(c.first);
    h.state.homeTile2.set(c.second);
    h.player.isPlaying.set(c.music);
    if (c.meeting) h.calendar.next.set(h.meetingIn(300));
    auto grid = h.grid();
    saveShot(renderPage(*grid), QString::fromLatin1(c.name) + ".png");
  }
}

// The island keeps the overview as a picture and draws again only the part
// of it each redraw the page asks for says will change, at its moment. Kept
// so, part by part, the picture must be the page drawn whole at every one
// of those moments, and each change of what a tile shows must be drawn
// within a frame of its moment: the clock's minute (also beside the
// equaliser's steps, which are drawn on their own), the meeting's minutes
// and its turning soon.
TEST(HomeGrid, EveryPartDrawnAtItsMomentKeepsThePageAsDrawnWhole) {
  const QDate day(2026, 12, 16);
  const QDateTime meetingStart(day, QTime(15, 10), Qt::LocalTime);
  const struct Case {
    const char* name;
    HomeWidget first, second;
    QTime start;
    bool playing;
    std::vector<QTime> changes;  // moments a tile's text changes
  } cases[] = {
      {"the clock's minute", HomeWidget::clock, HomeWidget::shelf, QTime(15, 0, 58, 500), false, {QTime(15, 1)}},
      {"the clock's minute beside the equaliser", HomeWidget::clock, HomeWidget::nowPlaying, QTime(15, 0, 59, 200),
       true, {QTime(15, 1)}},
      {"the meeting's minutes beside the clock", HomeWidget::clock, HomeWidget::meeting, QTime(15, 0, 58, 500), false,
       {QTime(15, 1)}},
      {"the meeting turning soon", HomeWidget::meeting, HomeWidget::shelf, QTime(14, 59, 59), false,
       {QTime(15, 0), QTime(15, 0, 0, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileHarness h;
    h.state.homeTile1.set(c.first);
    h.state.homeTile2.set(c.second);
    if (c.first == HomeWidget::meeting || c.second == HomeWidget::meeting) {
      h.wallClock = meetingStart;
      h.calendar.next.set(h.meetingIn(0));
    }
    if (c.playing) {
      h.player.track.set(NowPlaying::Track{"Song", "Artist", NowPlaying::music, "Album"});
      h.player.isPlaying.set(true);
    }
    const QDateTime start(day, c.start, Qt::LocalTime);
    double clockNow = 100;
    const auto moveTo = [&](double t) {
      clockNow = t;
      h.wallClock = start.addMSecs(std::llround((t - 100) * 1000));
    };
    moveTo(100);
    HomeGridView kept(h.sources(), [&] { return h.wallClock; }, [&] { return clockNow; });
    HomeGridView whole(h.sources(), [&] { return h.wallClock; }, [&] { return clockNow; });
    const QRectF page(QPointF(0, 0), h.pageSize);
    for (HomeGridView* grid : {&kept, &whole}) grid->setSize(h.pageSize);
    QImage shown(h.pageSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    QImage reference = shown;
    const auto draw = [&](HomeGridView& grid, QImage& image, const QRectF& area) {
      QPainter p(&image);
      p.setClipRect(area);
      p.fillRect(area, Qt::black);
      grid.paint(p, clockNow);
    };
    draw(kept, shown, page);
    std::vector<QDateTime> drawnAt;
    while (clockNow < 102.5) {
      const double next = *kept.nextRedraw(clockNow);
      const QRectF area = kept.redrawRect(clockNow);
      moveTo(next);
      draw(kept, shown, area);
      draw(whole, reference, page);
      drawnAt.push_back(h.wallClock);
      // A tile asks for its change (each of them at a whole second here) a
      // frame after its moment: within that frame another tile's drawing
      // may come first.
      const bool withinAFrameOfAChange = h.wallClock.time().msec() < 17;
      if (!withinAFrameOfAChange && shown != reference) {
        ADD_FAILURE() << "the kept page differs at " << h.wallClock.toString("hh:mm:ss.zzz").toStdString();
        break;
      }
    }
    for (const QTime& change : c.changes) {
      const QDateTime at(day, change, Qt::LocalTime);
      EXPECT_TRUE(std::any_of(drawnAt.begin(), drawnAt.end(),
                              [&](const QDateTime& t) { return t >= at && at.msecsTo(t) <= 50; }))
          << "not drawn within a frame of " << change.toString("hh:mm:ss.zzz").toStdString();
    }
  }
}
