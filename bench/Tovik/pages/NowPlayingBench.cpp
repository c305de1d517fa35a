// One equaliser frame as the collapsed island redraws it while music plays
// (goal: below 0.3 ms), and one frame of the open now-playing page.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "EqualizerBars.h"
#include "NowPlaying.h"
#include "NowPlayingView.h"

namespace {
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static auto* a = new QGuiApplication(argc, argv);
  return *a;
}

void EqualizerFrame(benchmark::State& state) {
  app();
  // The bars' own area at 2x, cleared and drawn again as the island does.
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  double t = 0;
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter p(&image);
    EqualizerBars::paint(p, QPointF(2, 13), 11, true, t += 0.05);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(EqualizerFrame);

void NowPlayingPageFrame(benchmark::State& state) {
  app();
  NowPlaying player;
  NowPlaying::Info info;
  info.state = QStringLiteral("Playing");
  info.name = QStringLiteral("A fairly long song title that keeps going");
  info.artist = QStringLiteral("The Band");
  info.durationMs = 215000;
  player.update(info, NowPlaying::music);
  NowPlayingView page(player, [] { return 0.0; });
  page.setSize({500, 108});
  page.setActive(true);
  QImage image(1000, 216, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  double t = 0;
  for (auto _ : state) {
    QPainter p(&image);
    page.paint(p, t += 0.05);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(NowPlayingPageFrame);
}  // namespace
