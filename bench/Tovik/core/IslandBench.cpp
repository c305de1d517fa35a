// The island's costs per frame: one pointer poll, and painting the resting
// and the open island (at rest and while springing open) at 1x and 2x, each
// reported with its median and 99th percentile per frame. Offscreen; run with
// DISPLAY set to include one poll against a real X server.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "AppState.h"
#include "CodexTeam.h"
#include "FrameTiming.h"
#include "HeadlessDesktopInput.h"
#include "IslandContainer.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandRuntimeActivity.h"
#include "IslandWindowController.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NowPlaying.h"
#include "TeamSnapshots.h"
#include "UserDefaults.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench-core";
  static char* argv[] = {name, nullptr};
  static const bool platformChosen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }();
  (void)platformChosen;
  static auto* a = new QApplication(argc, argv);
  return *a;
}

// One island on fake screens and a fake clock, as the tests build it.
struct Island {
  explicit Island(DesktopInput& input)
      : state(defaults, AppStateServices{}),
        activity(workspace, notifications, [] { return false; }, false),
        controller([this] { return screens; }, display, workspace, state, clock, notifications, input, &activity) {
    controller.fsm().click();
    controller.collapse();
  }
  void settle() {
    controller.rootView()->sync();
    clock.advance(3);
  }
  IslandContainer& container() { return controller.rootView()->container(); }

  std::vector<IslandDisplaySnapshot> screens{{QRectF(0, 0, 1920, 1080), 0, std::nullopt, std::nullopt, true}};
  MemoryUserDefaults defaults;
  AppState state;
  ManualScheduler clock;
  NotificationCenter display, workspace, notifications;
  IslandRuntimeActivity activity;
  IslandWindowController controller;
};

// The pointer wanders near the resting island, in and out of its zone.
void pollTick(benchmark::State& state, DesktopInput& input, HeadlessDesktopInput* headless) {
  Island island(input);
  const QPointF origin(island.controller.islandPanel()->pos());
  int i = 0;
  timedFrames(state, [&] {
    if (headless) headless->movePointer(origin + QPointF(200 + (i * 7) % 320, 10 + (i * 3) % 40));
    ++i;
    island.controller.pollFrame();
  });
}

void BM_PointerPollTick(benchmark::State& state) {
  app();
  HeadlessDesktopInput input;
  input.setButtonsDown(true);  // hovering without opening: the steady state of the poll
  pollTick(state, input, &input);
}
BENCHMARK(BM_PointerPollTick)->UseManualTime();

void BM_PointerPollTickX11(benchmark::State& state) {
  app();
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("DISPLAY is not set");
    return;
  }
  auto input = DesktopInput::x11();
  if (!input) {
    state.SkipWithError("no X server with XInput 2.2");
    return;
  }
  pollTick(state, *input, nullptr);
}
BENCHMARK(BM_PointerPollTickX11)->UseManualTime();

// A repaint of the window: the dirty area cleared and the island drawn
// clipped to it.
void paintDirty(QImage& image, Island& island, const QRectF& area, double now) {
  const QRect dirty = area.toAlignedRect().adjusted(-2, -2, 2, 2);
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(dirty, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(dirty);
  island.container().paint(p, now);
}

// One frame: the island's painted area cleared and drawn, as a repaint of
// the window does it.
void paintFrames(benchmark::State& state, bool open, bool springing) {
  app();
  HeadlessDesktopInput input;
  Island island(input);
  if (open) island.controller.expand(IslandView::overview);
  island.settle();
  const double scale = static_cast<double>(state.range(0));
  QImage image(QSize(720, 340) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  const double start = island.clock.now();
  int frame = 0;
  timedFrames(state, [&] {
    if (springing && frame % 40 == 0) {
      // Open and close in turn, and draw the frames of the springs.
      if (island.state.mode() == IslandMode::expanded) island.controller.collapse();
      else island.controller.expand(IslandView::overview);
      island.controller.rootView()->sync();
    }
    const double now = springing ? start + frame / 60.0 : start;
    ++frame;
    if (springing) island.clock.advance(now - island.clock.now());
    paintDirty(image, island, island.container().paintedBounds(now), now);
  });
}

void BM_PaintCompactIsland(benchmark::State& state) { paintFrames(state, false, false); }
void BM_PaintExpandedIsland(benchmark::State& state) { paintFrames(state, true, false); }
void BM_PaintIslandSpringing(benchmark::State& state) { paintFrames(state, false, true); }
BENCHMARK(BM_PaintCompactIsland)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_PaintExpandedIsland)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_PaintIslandSpringing)->Arg(1)->Arg(2)->UseManualTime();

}  // namespace

namespace {

// Parts of the open island's frame, to see where its time goes.
template <typename Draw>
void paintPart(benchmark::State& state, Draw draw) {
  app();
  HeadlessDesktopInput input;
  Island island(input);
  island.controller.expand(IslandView::overview);
  island.settle();
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double now = island.clock.now();
  timedFrames(state, [&] {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, island, now);
  });
}

void BM_PaintPartHeader(benchmark::State& state) {
  paintPart(state, [](QPainter& p, Island& island, double now) {
    p.translate(100, 8);
    island.container().contentView().header().paint(p, now);
  });
}
void BM_PaintPartContent(benchmark::State& state) {
  paintPart(state, [](QPainter& p, Island& island, double now) {
    p.translate(100, 0);
    island.container().contentView().paint(p, now);
  });
}
void BM_PaintPartOutlineFill(benchmark::State& state) {
  paintPart(state, [](QPainter& p, Island& island, double now) {
    p.translate(100, 0);
    p.fillPath(island.container().drawnShape(now).path(), Qt::black);
  });
}
void BM_PaintPartOutlineClip(benchmark::State& state) {
  paintPart(state, [](QPainter& p, Island& island, double now) {
    p.translate(100, 0);
    p.setClipPath(island.container().drawnShape(now).path());
    p.fillRect(QRectF(10, 10, 20, 20), Qt::white);
  });
}
BENCHMARK(BM_PaintPartHeader)->UseManualTime();
BENCHMARK(BM_PaintPartContent)->UseManualTime();
BENCHMARK(BM_PaintPartOutlineFill)->UseManualTime();
BENCHMARK(BM_PaintPartOutlineClip)->UseManualTime();

}  // namespace

namespace {

// One frame of the resting island's wing as the robots or the equaliser ask
// for it: only the wing's rectangle is drawn anew, 1/60 s after the last.
void paintWingFrames(benchmark::State& state, const CodexSnapshot& team, bool playing) {
  app();
  Published<CodexSnapshot> snapshot{team};
  CodexTeam installed;
  installed.snapshot = &snapshot;
  CodexTeam::install(&installed);
  NowPlaying::shared().isPlaying.set(playing);
  {
    HeadlessDesktopInput input;
    Island island(input);
    island.settle();
    const double scale = static_cast<double>(state.range(0));
    QImage image(QSize(720, 340) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    timedFrames(state, [&] {
      island.clock.advance(1.0 / 60);
      const double now = island.clock.now();
      paintDirty(image, island, island.container().wingFrame(now), now);
    });
  }
  NowPlaying::shared().isPlaying.set(false);
  CodexTeam::install(nullptr);
}

CodexSnapshot twoWorkersAndADecision() {
  using TeamSnapshots::worker;
  return TeamSnapshots::connected({worker("w1", CodexWorkerPhase::working), worker("w2", CodexWorkerPhase::working)},
                                  {TeamSnapshots::approval("M1")});
}

void BM_PaintCompactWingWorkers(benchmark::State& state) { paintWingFrames(state, twoWorkersAndADecision(), false); }
void BM_PaintCompactWingEqualizer(benchmark::State& state) { paintWingFrames(state, {}, true); }
BENCHMARK(BM_PaintCompactWingWorkers)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_PaintCompactWingEqualizer)->Arg(1)->Arg(2)->UseManualTime();

}  // namespace
