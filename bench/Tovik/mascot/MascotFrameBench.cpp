// One frame of the open island's mascot: the engine's step and the three
// drawing passes into its canvas, with headphones, a badge and ten particles,
// dancing in headphones and a knitted beanie, and with the umbrella, at 1x
// and 2x. Reports the median and the 99th
// percentile of single frames (the frame budget is 1 ms).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <random>
#include <vector>

#include "BotEngine.h"
#include "FrameTiming.h"
#include "ManualScheduler.h"
#include "Outfit.h"

namespace {

// The open island's mascot canvas: a 46-point mascot, 40 points above it
// for particles.
constexpr double canvasWidth = 46 / 0.6;
constexpr double overhang = 40;

struct Rig {
  ManualScheduler scheduler;
  std::mt19937 generator{7};
  BotEngine engine{BotEngine::Services{
      &scheduler, [this] { return std::uniform_real_distribution<double>(0, 1)(generator); }, nullptr, nullptr}};
  QSizeF size{canvasWidth, canvasWidth + overhang};
  QImage canvas;

  explicit Rig(double dpr) : canvas((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied) {
    canvas.setDevicePixelRatio(dpr);
    engine.particleOverhang = overhang;
    engine.hands = 1;
  }

  void withHeadphonesBadgeAndParticles() {
    engine.vibing = true;
    engine.headphones = 1;
    engine.badge = BadgeType{BadgeType::Kind::dots, QColor(0xED, 0xC4, 0x8D)};
    engine.badgeS = 1;
    using T = Particle::ParticleType;
    const T types[] = {T::heart, T::star, T::spark, T::sweat, T::z, T::note};
    for (int i = 0; i < 10; ++i)
      engine.particles.push_back({types[i % 6], -0.5 + 0.1 * i, -0.8, 0.02, -0.2, 0.1, 1e9, 0.4 * i, 0.3});
  }

  void dancingInBeanie() {
    engine.vibing = true;
    engine.headphones = 1;
    engine.outfit = Outfit::beanie;
  }

  void withUmbrella() {
    engine.wantsUmbrella = true;
    engine.umbrella = 1;
  }

  // The host clears its canvas; not part of the mascot's frame.
  void clear() { canvas.fill(Qt::black); }

  void frame() {
    scheduler.advance(1.0 / 120);
    engine.update(1.0 / 120);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    engine.drawAllPasses(p, size);
  }
};

template <typename Setup>
void run(benchmark::State& state, Setup setup) {
  benchApplication();
  Rig rig(double(state.range(0)));
  setup(rig);
  for (int i = 0; i < 30; ++i) rig.frame();  // warm caches: glyph outlines, gradients
  std::vector<double> micros;
  micros.reserve(size_t(state.max_iterations));
  for (auto _ : state) {
    rig.clear();
    const auto start = std::chrono::steady_clock::now();
    rig.frame();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportPercentiles(state, micros);
}

void BM_MascotFrameHeadphonesBadgeParticles(benchmark::State& state) {
  run(state, [](Rig& rig) { rig.withHeadphonesBadgeAndParticles(); });
}
BENCHMARK(BM_MascotFrameHeadphonesBadgeParticles)->Arg(1)->Arg(2);

void BM_MascotFrameDancingInBeanie(benchmark::State& state) {
  run(state, [](Rig& rig) { rig.dancingInBeanie(); });
}
BENCHMARK(BM_MascotFrameDancingInBeanie)->Arg(1)->Arg(2);

void BM_MascotFrameUmbrella(benchmark::State& state) {
  run(state, [](Rig& rig) { rig.withUmbrella(); });
}
BENCHMARK(BM_MascotFrameUmbrella)->Arg(1)->Arg(2);

}  // namespace
