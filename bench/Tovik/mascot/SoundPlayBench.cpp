// The main thread's cost of one `play` of a click sound through a private
// PulseAudio daemon with a null sink, reported with its median and 99th
// percentile. A click must not cost a frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "PulseAudioServer.h"
#include "QtTestSupport.h"
#include "SoundEngine.h"
#include "../FrameTiming.h"  // the shared timing, not the mascot folder's own

namespace {

// The daemon is started before Qt Multimedia first looks for a server.
PulseAudioServer* pulse() {
  static const auto server = [] {
    auto s = std::make_unique<PulseAudioServer>(XvfbServer::findOnPath("pulseaudio"));
    if (s->running()) s->useForClients();
    return s;
  }();
  return server->running() ? server.get() : nullptr;
}

void BM_PlayClick(benchmark::State& state) {
  if (!pulse()) {
    state.SkipWithError("PulseAudio did not start");
    return;
  }
  testApplication();
  SoundEngine engine(SoundEngine::builtInFolder, SoundClip::audible());
  engine.play("new-blip");  // the loads end and the first stream opens
  waitUntil([] { return false; }, 1.0);
  timedFrames(state, [&] {
    engine.play("new-blip");
    drainEvents();  // what the event loop does for it on this thread belongs to its cost
  });
}
BENCHMARK(BM_PlayClick)->UseManualTime()->Iterations(300);

}  // namespace
