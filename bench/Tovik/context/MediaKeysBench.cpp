// From a grabbed volume key to the sink's volume written on a private
// PulseAudio daemon (its null sink) and the level display set (goal: below
// 10 ms). Skipped without pulseaudio.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "FrameTiming.h"
#include "HeadlessDesktopInput.h"
#include "MediaKeys.h"
#include "PulseAudioClient.h"
#include "PulseAudioServer.h"
#include "PulseVolumeControl.h"
#include "QtScheduler.h"
#include "VirtualKey.h"

namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "bench-media-keys";
  static char* argv[] = {name, nullptr};
  static auto* a = new QCoreApplication(argc, argv);
  return *a;
}

// A computer without a panel: only the volume keys count.
struct NoBacklight : BacklightControl {
  bool available() const override { return false; }
  std::optional<double> level() const override { return std::nullopt; }
  void write(double, std::function<void(bool)> done) override { done(false); }
};

// Runs the event loop until `done` or 2 seconds.
template <typename Done>
bool spinUntil(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void BM_VolumeKeyToSinkAndDisplay(benchmark::State& state) {
  app();
  const std::string binary = XvfbServer::findOnPath("pulseaudio");
  PulseAudioServer server(binary.empty() ? std::string("pulseaudio") : binary);
  if (!server.running()) return state.SkipWithError("no PulseAudio");
  server.useForClients();
  PulseAudioClient audio;
  audio.start();
  PulseVolumeControl volume(audio);
  if (!spinUntil([&] { return volume.reading().has_value(); })) return state.SkipWithError("no default sink");
  HeadlessDesktopInput input;
  input.offerGrabs(true);
  QtScheduler scheduler;
  NoBacklight backlight;
  int shown = 0;
  MediaKeys keys({.input = &input,
                  .scheduler = &scheduler,
                  .volume = &volume,
                  .backlight = &backlight,
                  .enabled = [] { return true; },
                  .setHUD = [&shown](const std::optional<NotchHUD>& hud) { shown += hud ? 1 : 0; },
                  .feedbackWanted = [] { return false; },
                  .playFeedback = [] {}});
  keys.start();
  bool up = true;
  timedFrames(state, [&] {
    const int before = shown;
    input.keyDown(up ? VirtualKey::volumeUp : VirtualKey::volumeDown);
    up = !up;
    spinUntil([&] { return shown > before; });
  });
}
BENCHMARK(BM_VolumeKeyToSinkAndDisplay)->UseManualTime()->Iterations(200);

}  // namespace
