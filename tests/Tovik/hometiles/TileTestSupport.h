#pragma once
// A home grid on its own store, calendar, player, battery and weather, with
// a wall clock and locale the test sets, and the rendering the tile tests
// share.

#include <gtest/gtest.h>

#include "AppState.h"
#include "BatteryMonitor.h"
#include "CalendarStore.h"
#include "HomeGridView.h"
#include "NotificationCenter.h"
#include "NowPlaying.h"
#include "PageTestSupport.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"
#include "WeatherStore.h"

struct TileHarness {
  explicit TileHarness(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates)) : locale(std::move(locale)) {
    testApplication();
  }

  HomeTile::Sources sources() {
    return {state, notifications, calendar, player, battery, weather, locale};
  }
  std::unique_ptr<HomeGridView> grid() {
    auto g = std::make_unique<HomeGridView>(sources(), [this] { return wallClock; });
    g->setSize(pageSize);
    return g;
  }

  // A meeting starting `seconds` after the wall clock.
  CalendarStore::Meeting meetingIn(double seconds, QString title = QStringLiteral("Design review")) const {
    CalendarStore::Meeting m;
    m.id = QStringLiteral("m|1");
    m.title = std::move(title);
    m.start = wallClock.addMSecs(static_cast<qint64>(seconds * 1000));
    m.end = m.start.addSecs(1800);
    m.colorHex = QStringLiteral("#FF9F0A");
    return m;
  }

  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter notifications;
  CalendarStore calendar;
  NowPlaying player;
  BatteryMonitor battery;
  WeatherStore weather{WeatherStore::Services{}};
  QLocale locale;
  QDateTime wallClock{QDate(2026, 12, 16), QTime(15, 0, 0), Qt::LocalTime};
  QSizeF pageSize{500, 108};
};

// The page on black, at 2x unless told.
inline QImage renderPage(IslandPage& page, double now = 100, double dpr = 2) { return render(page, now, dpr); }
