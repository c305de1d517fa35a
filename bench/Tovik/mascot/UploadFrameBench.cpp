// The file-drop animation: the sequence engine's one-second catch-up after a
// stall (240 fixed steps and one frame; goal under 50 µs, nothing allocated),
// and one canvas frame mid-swallow, the busiest moment, at 1x and 2x: median
// and 99th percentile per frame (goal: p99 under 4 ms). Offscreen.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "FrameTiming.h"
#include "ManualScheduler.h"
#include "UploadCanvasView.h"
#include "UploadSequenceEngine.h"

// Every allocation of the process is counted, so the catch-up can report
// how many it made.
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void BM_UploadCatchUpOneSecond(benchmark::State& state) {
  ManualScheduler scheduler;
  UploadSequenceEngine engine(scheduler);
  engine.enterZone(300, 80);
  engine.updateCursor(320, 84);
  double sink = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    engine.sim.t = 1.55;
    engine.advance(2.55);
    const USFrame f = engine.computeFrame(2.55);
    sink += f.x;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["allocations"] = double(allocations.load() - before);
}
BENCHMARK(BM_UploadCatchUpOneSecond)->Unit(benchmark::kMicrosecond);

void BM_UploadCanvasSwallowFrame(benchmark::State& state) {
  benchApplication();
  const double dpr = static_cast<double>(state.range(0));
  ManualScheduler scheduler;
  UploadSequenceEngine engine(scheduler);
  UploadCanvasView view(engine, {&scheduler, [] { return 0.5; }, nullptr, nullptr});
  const UploadCanvasInputs in{.droppedFile = {}, .droppedFileName = {}, .importName = QStringLiteral("report.pdf"),
                              .importCount = 1, .uploadProgress = 0};
  engine.enterZone(300, 80);
  scheduler.advance(0.4);
  engine.performDrop(2.4);
  QImage image(QSize(520, 160) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    // Always the middle of the swallow (t 2.2); the simulation steps as it
    // would between two frames.
    engine.dropWallTime = scheduler.now() - 0.25;
    engine.sim.t = 2.2 - 1.0 / 60;
    const auto start = std::chrono::steady_clock::now();
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    view.paint(p, QRectF(0, 0, 520, 160), in);
    p.end();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(us / 1e6);
    if (micros.size() < micros.capacity()) micros.push_back(us);
  }
  reportPercentiles(state, micros);
}
BENCHMARK(BM_UploadCanvasSwallowFrame)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
