// One display frame of twelve animating worker robots (28 × 24 points each:
// the step and the three drawing passes) at 1x and 2x; reports the median
// and the 99th percentile of whole frames (the goal: p99 below 2 ms).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "../mascot/FrameTiming.h"
#include "CodexWorkerCharacter.h"
#include "ManualScheduler.h"

namespace {

// Draws a row of animated robots into an off-screen image, advancing a manual clock by one
// sixtieth of a second per frame, so the animation does not depend on how fast the machine draws.
// Each sample covers the clock step, the painter's set-up and end, and the robots' updates and
// drawing.
constexpr int characters = 12;
const QSizeF size(28, 24);

void BM_TwelveWorkerCharacters(benchmark::State& state) {
  benchApplication();
  const double dpr = double(state.range(0));
  ManualScheduler scheduler;
  // The fixed seed repeats the same random sequence in each run. The robots share this generator
  // by reference, so it is declared before them and outlives them.
  std::mt19937 generator{25};
  std::vector<std::unique_ptr<CodexWorkerCharacter>> robots;
  std::vector<CodexWorker> workers;
  const CodexWorkerPhase phases[] = {CodexWorkerPhase::working, CodexWorkerPhase::thinking,
                                     CodexWorkerPhase::searching, CodexWorkerPhase::approval};
  for (int i = 0; i < characters; ++i) {
    robots.push_back(std::make_unique<CodexWorkerCharacter>(BotEngine::Services{
        &scheduler, [&] { return std::uniform_real_distribution<double>(0, 1)(generator); }, nullptr, nullptr}));
    CodexWorker w;
    // Twelve robots over four phases: three of each.
    w.phase = phases[i % 4];
    w.color = "#6FA8DC";
    workers.push_back(w);
  }
  // In device pixels: 336 × 24 at 1x, 672 × 48 at 2x. With the ratio set on the image, the painter
  // still works in logical points.
  QImage canvas((QSizeF(size.width() * characters, size.height()) * dpr).toSize(),
                QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(dpr);
  auto frame = [&] {
    scheduler.advance(1.0 / 60);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < characters; ++i) {
      robots[i]->frame(workers[i], true);
      robots[i]->paint(p, QRectF(QPointF(size.width() * i, 0), size));
    }
  };
  for (int i = 0; i < 30; ++i) frame();  // warm caches
  std::vector<double> micros;
  micros.reserve(size_t(state.max_iterations));
  for (auto _ : state) {
    // Cleared before the clock starts, so the percentiles leave the fill out; the benchmark's own
    // mean includes it.
    canvas.fill(Qt::black);
    const auto start = std::chrono::steady_clock::now();
    frame();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportPercentiles(state, micros);
}
// The argument is the device pixel ratio.
BENCHMARK(BM_TwelveWorkerCharacters)->Arg(1)->Arg(2);

}  // namespace
