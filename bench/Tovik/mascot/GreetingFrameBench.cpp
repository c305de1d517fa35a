// One frame of the launch greeting, 520 x 150 points at t = 0.6 s, when
// every ring and streak is live, at 1x and 2x: median and 99th percentile per
// frame (the goal: p99 below 2 ms). Offscreen.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <vector>

#include "GreetingCanvasView.h"
#include "ManualScheduler.h"

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "bench-mascot";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* a = new QGuiApplication(argc, argv);
  return *a;
}

void BM_GreetingFrame(benchmark::State& state) {
  app();
  const double dpr = static_cast<double>(state.range(0));
  ManualScheduler clock;
  GreetingCanvasView view({.scheduler = &clock, .playSound = {}, .onComplete = {}});
  view.appear();
  clock.advance(0.6);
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
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}
BENCHMARK(BM_GreetingFrame)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
