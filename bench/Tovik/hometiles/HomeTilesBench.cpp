// The cost of the home grid's frames (the clock face asks for one every
// second while the overview shows) and of reading a forecast reply.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "AppState.h"
#include "BatteryMonitor.h"
#include "CalendarStore.h"
#include "FrameTiming.h"
#include "HomeGridView.h"
#include "NotificationCenter.h"
#include "NowPlaying.h"
#include "UserDefaults.h"
#include "WeatherStore.h"

namespace {

// Built on the first call and never deleted. argc and argv are static because QApplication keeps
// references to them for its whole life.
QApplication& app() {
  static int argc = 1;
  static char name[] = "bench-hometiles";
  static char* argv[] = {name, nullptr};
  // Set before the constructor reads it; a platform chosen in the environment wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct Sources {
  Sources() { app(); }
  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter notifications;
  CalendarStore calendar;
  NowPlaying player;
  BatteryMonitor battery;
  WeatherStore weather{WeatherStore::Services{}};
};

// Builds 48 hourly entries from midnight on 16 December. Hour 25, for example, becomes
// 2026-12-17T01:00 with 5.5 degrees and code 1.
QByteArray forecastReply() {
  QByteArray hours, temperatures, codes;
  for (int h = 0; h < 48; ++h) {
    // The comma goes before every entry but the first, since JSON allows none at the end of an
    // array.
    const QByteArray sep = h ? "," : "";
    hours += sep + "\"2026-12-" + QByteArray::number(16 + h / 24) + "T" + QByteArray::number(h % 24).rightJustified(2, '0') + ":00\"";
    temperatures += sep + QByteArray::number(3.0 + h * 0.1);
    codes += sep + QByteArray::number(h % 4);
  }
  return R"({"utc_offset_seconds": 3600, "current": {"temperature_2m": 3.6, "weather_code": 3, "is_day": 1},
    "hourly": {"time": [)" + hours + "], \"temperature_2m\": [" + temperatures + "], \"weather_code\": [" + codes +
         R"(]}, "daily": {"temperature_2m_max": [4.6, 5.2], "temperature_2m_min": [-0.5, 1.0]}})";
}

// Argument 0: the default tiles (clock, Smart); 1: clock beside the weather
// reading; 2: clock beside the next meeting with its join pill.
void BM_PaintHomeGrid(benchmark::State& state) {
  // Fresh for each run, so one argument's tiles and readings do not carry over into the next.
  Sources s;
  if (state.range(0) == 1) {
    s.state.weatherEnabled.set(true);
    s.state.homeTile2.set(HomeWidget::weather);
    s.weather.place.set(WeatherStore::Place{"Berlin", "Germany", 52.52, 13.41});
    s.weather.weather.set(WeatherStore::parseForecast(forecastReply(), QDateTime(QDate(2026, 12, 16), QTime(12, 0))));
  }
  // The grid's clock below reads this variable by reference, so it must outlive the grid.
  QDateTime wall(QDate(2026, 12, 16), QTime(15, 0));
  if (state.range(0) == 2) {
    s.state.homeTile2.set(HomeWidget::meeting);
    CalendarStore::Meeting m;
    m.id = QStringLiteral("m|1");
    m.title = QStringLiteral("Quarterly planning with the platform team");
    // Starts at 15:07 and ends at 15:37. Each painted frame adds a second, so the wall clock
    // reaches the start on frame 420.
    m.start = wall.addSecs(420);
    m.end = m.start.addSecs(1800);
    m.joinURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
    s.calendar.next.set(m);
  }
  static const char* labels[] = {"clock and Smart", "clock and weather", "clock and meeting"};
  state.SetLabel(labels[state.range(0)]);
  HomeGridView grid({s.state, s.notifications, s.calendar, s.player, s.battery, s.weather, QLocale()},
                    [&wall] { return wall; });
  grid.setSize(QSizeF(500, 108));
  // 1000 x 216 pixels; with the ratio of 2 the painter still works in the grid's 500 x 108 points.
  QImage image(QSize(500, 108) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  double now = 100;
  // Both clocks move one second per frame, so the clock face has a new time to draw instead of
  // repeating the last one.
  timedFrames(state, [&] {
    wall = wall.addSecs(1);
    now += 1;
    image.fill(Qt::black);
    QPainter p(&image);
    grid.paint(p, now);
  });
}
// The range must match the labels array, which the argument indexes directly.
BENCHMARK(BM_PaintHomeGrid)->DenseRange(0, 2)->UseManualTime();

void BM_ParseForecast(benchmark::State& state) {
  // Built once outside the loop, so only the parsing is timed.
  const QByteArray reply = forecastReply();
  const QDateTime now(QDate(2026, 12, 16), QTime(12, 0));
  for (auto _ : state) benchmark::DoNotOptimize(WeatherStore::parseForecast(reply, now));
}
BENCHMARK(BM_ParseForecast);

}  // namespace
