// The island's costs per frame: one pointer poll, and painting the resting
// island, the open island on every page, its opening and closing and its
// changes from page to page, at 1x and 2x, each reported with its median and
// 99th percentile per frame. Offscreen; run with
// DISPLAY set to include one poll against a real X server.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "AppState.h"
#include "CodexTeam.h"
#include "FrameTiming.h"
#include "HeadlessDesktopInput.h"
#include "IslandBody.h"
#include "IslandContainer.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandRuntimeActivity.h"
#include "IslandWindowController.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NowPlaying.h"
#include "OutfitStore.h"
#include "Published.h"
#include "RasterFills.h"
#include "TeamSnapshots.h"
#include "UserDefaults.h"

namespace {

// What the mascot wears, whatever the season: "none", or an outfit unlocked
// for the purpose.
void wearOutfit(const char* choice) {
  OutfitStore::shared().stats.setSilently({1000, 1000, 1000, 1000});
  AppState::shared().outfitChoice.set(QString::fromLatin1(choice));
}

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench-core";
  static char* argv[] = {name, nullptr};
  static const bool platformChosen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }();
  (void)platformChosen;
  // The shared stores (the outfit's counters and choice) read and write
  // preferences: those of a home of the benchmark's own.
  static QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  static auto* a = new QApplication(argc, argv);
  RasterFills::fillOnFewThreads();  // as the app draws
  wearOutfit("none");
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

// The team and the music the open island's pages show: a lead with four
// workers at work, and a song playing.
struct PageData {
  PageData() {
    CodexSnapshot s;
    s.connectedProject = "/home/me/projects/tovik";
    CodexRoot root;
    root.id = "R1";
    root.project = *s.connectedProject;
    root.turnID = "T1";
    root.phase = "Working";
    s.roots = {root};
    const CodexWorkerPhase phases[] = {CodexWorkerPhase::working, CodexWorkerPhase::thinking,
                                       CodexWorkerPhase::searching, CodexWorkerPhase::approval};
    for (int i = 0; i < 4; ++i) {
      CodexWorker w;
      w.id = "W" + std::to_string(i);
      w.rootID = "R1";
      w.role = "worker " + std::to_string(i);
      w.color = "#6FA8DC";
      w.phase = phases[i];
      w.owned = true;
      s.workers.push_back(w);
    }
    snapshot.set(s);
    team.snapshot = &snapshot;
    CodexTeam::install(&team);
    NowPlaying::Info info;
    info.state = QStringLiteral("Playing");
    info.name = QStringLiteral("A fairly long song title that keeps going");
    info.artist = QStringLiteral("The Band");
    info.durationMs = 215000;
    NowPlaying::shared().update(info, NowPlaying::music);
  }
  // The next benchmark starts without music or a team.
  ~PageData() {
    CodexTeam::install(nullptr);
    NowPlaying::shared().track.set(std::nullopt);
    NowPlaying::shared().isPlaying.set(false);
  }
  Published<CodexSnapshot> snapshot;
  CodexTeam team;
};

// A repaint of the window, as its paint event does: each part cleared and
// the island drawn clipped to it.
void paintDirty(QImage& image, Island& island, const QRegion& dirty, double now) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (const QRect& part : IslandContainer::paintParts(dirty)) {
    p.setClipRect(part);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(part, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    island.container().paint(p, now);
  }
}

void paintDirty(QImage& image, Island& island, const QRectF& area, double now) {
  paintDirty(image, island, QRegion(IslandContainer::repaintArea(area)), now);
}

// Frames at 60 a second at pixel ratio `scale`, each drawing anew what the
// window's frame would (only the mascot while nothing else moves, and what
// a page said would change by then). Between
// frames, untimed, `step(frame)` changes the island and the island prepares
// what the window prepares between frames (a page coming in).
constexpr int warmUpFrames = 120;

template <typename Step>
void runFrames(benchmark::State& state, Island& island, double scale, Step step) {
  QImage image(QSize(720, 340) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  const double start = island.clock.now();
  int frame = 0;
  QRectF lastPainted = island.container().paintedBounds(start);
  bool mascotOnly = false;
  double now = start;
  auto between = [&] {
    step(frame);
    island.container().prepareLayer(scale, island.clock.now());
    now = start + frame / 60.0;
    ++frame;
    island.clock.advance(now - island.clock.now());
  };
  auto paint = [&] {
    // The display frame's area, and the part of a page whose moment has come.
    QRegion dirty(island.container().frameRedrawArea(now, lastPainted, mascotOnly));
    if (const QRectF page = island.container().pageRedrawArea(now); !page.isEmpty())
      dirty += IslandContainer::repaintArea(page);
    paintDirty(image, island, dirty, now);
    lastPainted = island.container().paintedBounds(now);
  };
  // The first two seconds, untimed: what is drawn once in the island's life
  // (the shadow's slices for each corner radius, first layers) is not a frame's.
  while (frame < warmUpFrames) {
    between();
    paint();
  }
  timedFrames(state, between, paint);
}

// Opens the island on `view` and lets it settle.
void openOn(Island& island, IslandView view) {
  island.controller.expand(view);
  island.settle();
}

// Argument: pixel ratio.
void BM_PaintCompactIsland(benchmark::State& state) {
  app();
  HeadlessDesktopInput input;
  Island island(input);
  island.settle();
  runFrames(state, island, double(state.range(0)), [](int) {});
}

// The island open on the page the benchmark's first argument names (its
// IslandView value), with the team and the song; the second is the pixel ratio.
struct OpenPage {
  explicit OpenPage(benchmark::State& state) : view(static_cast<IslandView>(state.range(0))) {
    state.SetLabel(std::string(IslandViews::rawValue(view)));
    openOn(island, view);
  }
  struct Ready {
    Ready() { app(); }
  } ready;
  PageData data;
  HeadlessDesktopInput input;
  Island island{input};
  IslandView view;
};

// The page at rest with the mascot (and the team's characters, the music)
// moving.
void BM_PaintOpenIsland(benchmark::State& state) {
  OpenPage page(state);
  runFrames(state, page.island, double(state.range(1)), [](int) {});
}

// Argument: pixel ratio. The overview with the mascot in its costliest
// dress: dancing to the song in headphones and a knitted beanie.
void BM_PaintDressedMascot(benchmark::State& state) {
  app();
  PageData data;
  wearOutfit("beanie");
  {
    HeadlessDesktopInput input;
    Island island(input);
    openOn(island, IslandView::overview);
    runFrames(state, island, double(state.range(0)), [](int) {});
  }
  wearOutfit("none");
}

// Before frame `frame`: opening on the overview and closing again, a change
// every 40 frames.
void openOrClose(Island& island, int frame) {
  if (frame % 40 != 0) return;
  if (island.state.mode() == IslandMode::expanded) island.controller.collapse();
  else island.controller.expand(IslandView::overview);
  island.controller.rootView()->sync();
}

// Before frame `frame`: the open island going to the next page in turn, a
// change every 24 frames (0.4 s).
void nextPage(Island& island, int frame) {
  if (frame % 24 != 0) return;
  const auto& pages = IslandViews::allCases;
  island.controller.expand(pages[(frame / 24) % pages.size()]);
  island.controller.rootView()->sync();
}

// Arguments: pixel ratio; 1 with the music playing and the team at work,
// whose tile, title and wing move while the island springs. Every frame of
// the springs.
void BM_PaintIslandSpringing(benchmark::State& state) {
  app();
  std::optional<PageData> data;
  if (state.range(1)) data.emplace();
  HeadlessDesktopInput input;
  Island island(input);
  island.settle();
  runFrames(state, island, double(state.range(0)), [&island](int frame) { openOrClose(island, frame); });
}

// Argument: pixel ratio. Through every page in turn, each frame of the
// changes.
void BM_PaintPageSwitching(benchmark::State& state) {
  app();
  PageData data;
  HeadlessDesktopInput input;
  Island island(input);
  openOn(island, IslandView::overview);
  runFrames(state, island, double(state.range(0)), [&island](int frame) { nextPage(island, frame); });
}

// One page drawn whole into its layer, as it is once when it comes in.
void BM_PaintPageLayer(benchmark::State& state) {
  OpenPage page(state);
  IslandContentView& content = page.island.container().contentView();
  const double scale = double(state.range(1));
  QImage layer((content.pagesFrame().size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(scale);
  timedFrames(state, [&] {
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    content.page(page.view).paint(p, page.island.clock.now());
  });
}

void everyPageAtBothScales(benchmark::internal::Benchmark* b) {
  for (size_t v = 0; v < IslandViews::allCases.size(); ++v)
    for (int scale : {1, 2}) b->Args({static_cast<int64_t>(v), scale});
}

BENCHMARK(BM_PaintCompactIsland)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_PaintOpenIsland)->Apply(everyPageAtBothScales)->UseManualTime();
BENCHMARK(BM_PaintPageLayer)->Apply(everyPageAtBothScales)->UseManualTime();
BENCHMARK(BM_PaintDressedMascot)->Arg(1)->Arg(2)->UseManualTime();
BENCHMARK(BM_PaintIslandSpringing)->ArgsProduct({{1, 2}, {0, 1}})->UseManualTime();
BENCHMARK(BM_PaintPageSwitching)->Arg(1)->Arg(2)->UseManualTime();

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

// The body alone (outline and shadow) through the frames of an opening and
// closing (first argument 0) or of changes from page to page (1), at the
// pixel ratio the second argument gives.
void BM_PaintPartBodySpringing(benchmark::State& state) {
  app();
  HeadlessDesktopInput input;
  Island island(input);
  openOn(island, IslandView::overview);
  const bool pages = state.range(0) == 1;
  const double scale = double(state.range(1));
  QImage image(QSize(720, 340) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  IslandBody body;
  int frame = 0;
  double now = island.clock.now();
  auto between = [&] {
    if (pages) nextPage(island, frame);
    else openOrClose(island, frame);
    ++frame;
    island.clock.advance(1.0 / 60);
    now = island.clock.now();
  };
  timedFrames(state, between, [&] {
    const IslandContainer& c = island.container();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.drawnFrame(now).left(), 0);
    body.paint(p, c.drawnShape(now), c.geometry().mode == IslandMode::expanded);
  });
}
BENCHMARK(BM_PaintPartHeader)->UseManualTime();
BENCHMARK(BM_PaintPartContent)->UseManualTime();
BENCHMARK(BM_PaintPartOutlineFill)->UseManualTime();
BENCHMARK(BM_PaintPartOutlineClip)->UseManualTime();
BENCHMARK(BM_PaintPartBodySpringing)->ArgsProduct({{0, 1}, {1, 2}})->UseManualTime();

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
      // The equaliser's own steps repaint only its bars.
      const auto& container = island.container();
      paintDirty(image, island, playing ? container.wingRedrawRect(now) : container.wingFrame(now), now);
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
