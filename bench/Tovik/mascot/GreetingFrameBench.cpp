// One frame of the launch greeting, 520 x 150 points, at 1x and 2x (first
// argument) and at t = 0.3 s, when the first rings are still on the card, or
// 0.6 s, when every ring and streak is live (second, in milliseconds):
// median and 99th percentile per frame (the goal: p99 below 2 ms). Offscreen.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <vector>

#include "FrameTiming.h"
#include "GreetingCanvasView.h"
#include "ManualScheduler.h"

namespace {

void BM_GreetingFrame(benchmark::State& state) {
  benchApplication();
  const double dpr = static_cast<double>(state.range(0));
  ManualScheduler clock;
  GreetingCanvasView view({.scheduler = &clock, .playSound = {}, .onComplete = {}});
  view.appear();
  clock.advance(double(state.range(1)) / 1000);
  QImage image(QSize(520, 150) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    view.paint(p, QRectF(0, 0, 520, 150), clock.now(), 184, 32);
    p.end();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(us / 1e6);
    if (micros.size() < micros.capacity()) micros.push_back(us);
  }
  reportPercentiles(state, micros);
}
BENCHMARK(BM_GreetingFrame)->ArgsProduct({{1, 2}, {300, 600}})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
