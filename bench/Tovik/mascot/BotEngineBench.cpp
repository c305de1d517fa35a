// The mascot engine's per-frame step, which runs once per displayed frame
// for every mascot on screen: a resting engine, and a busy one dancing with
// tweens and particles in flight.

#include <benchmark/benchmark.h>

#include <random>

#include "BotEngine.h"
#include "ManualScheduler.h"

namespace {

struct Rig {
  ManualScheduler scheduler;
  std::mt19937 generator{7};
  BotEngine engine{BotEngine::Services{
      &scheduler, [this] { return std::uniform_real_distribution<double>(0, 1)(generator); }, nullptr, nullptr}};

  void frame() {
    scheduler.advance(1.0 / 120);
    engine.update(1.0 / 120);
  }
};

void BM_StepResting(benchmark::State& state) {
  Rig rig;
  rig.engine.lookX = 0.3;
  for (auto _ : state) rig.frame();
}
BENCHMARK(BM_StepResting);

void BM_StepBusy(benchmark::State& state) {
  Rig rig;
  rig.engine.vibing = true;
  rig.engine.stressed = true;
  int frames = 0;
  for (auto _ : state) {
    // Keep several tweens and particles alive, as a lively mascot has.
    if (frames++ % 60 == 0) {
      rig.engine.triggerEmote(BotEmote::proud, 1.8);
      rig.engine.squash();
      rig.engine.emitParticles(Particle::ParticleType::spark, 5);
    }
    rig.frame();
  }
}
BENCHMARK(BM_StepBusy);

}  // namespace
