// One frame of the open up-next page with a meeting, its place and its join
// button, as the page redraws it on its 30-second timeline.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "CalendarStore.h"
#include "UpNextView.h"

namespace {
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* a = new QGuiApplication(argc, argv);
  return *a;
}

void UpNextPageFrame(benchmark::State& state) {
  app();
  const QDateTime wall(QDate(2026, 12, 16), QTime(15, 0));
  CalendarStore calendar;
  CalendarStore::Meeting m;
  m.id = QStringLiteral("m|1");
  m.title = QStringLiteral("Quarterly planning with the platform team");
  m.start = wall.addSecs(420);
  m.end = m.start.addSecs(1800);
  m.location = QStringLiteral("Room 4.12");
  m.joinURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
  calendar.next.set(m);
  UpNextView page(calendar, [&wall] { return wall; }, 0);
  page.setSize({500, 108});
  QImage image(1000, 216, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  for (auto _ : state) {
    QPainter p(&image);
    page.paint(p, 0);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(UpNextPageFrame);
}  // namespace
