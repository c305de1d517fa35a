// The cost of drawing the island's pages: each page through the page switch
// into a 520 × 160 image at 2x, and the frames of page changes. Median and
// 99th percentile per frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "AppState.h"
#include "FrameTiming.h"
#include "IslandContentView.h"
#include "IslandPage.h"
#include "IslandViewContent.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench-pages";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct Store {
  Store() {
    app();
    state.noteMessage.set(QStringLiteral("Sent to ada@example.com"));
    state.mode.set(IslandMode::expanded);
  }
  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter notifications;
  double now = 100;
};

QImage frame(double scale) {
  QImage image(QSize(520, 160) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  return image;
}

// One page, argument: its IslandView value.
void BM_PaintPage(benchmark::State& state) {
  Store store;
  const auto view = static_cast<IslandView>(state.range(0));
  state.SetLabel(std::string(IslandViews::rawValue(view)));
  store.state.view.set(view);
  auto page = IslandViewContent::makePage(view, IslandViewContent::build(view, store.state),
                                          {store.state, store.notifications, [&store] { return store.now; }});
  page->setSize(QSizeF(520, 160));
  QImage image = frame(2);
  timedFrames(state, [&] {
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    page->paint(p, store.now);
  });
}
BENCHMARK(BM_PaintPage)->DenseRange(0, static_cast<int>(IslandViews::allCases.size()) - 1)->UseManualTime();

// The frames of page changes as the island's content view draws them, at
// 60 frames a second, a change every 0.4 s between four pages: the leaving
// page fades and shrinks, the arriving one springs in, each drawn from a
// layer rendered once per change (the p99 holds those frames).
void BM_PaintPageChanges(benchmark::State& state) {
  Store store;
  IslandContentView content(store.state, store.notifications, [&store] { return store.now; });
  content.setSize(QSizeF(520, 160 + 52));  // the header above a 160-high page
  const IslandView pages[] = {IslandView::settings, IslandView::note, IslandView::confused, IslandView::empty};
  QImage image(QSize(520, 212) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  int frameIndex = 0;
  timedFrames(state, [&] {
    const double now = store.now + frameIndex / 60.0;
    if (frameIndex % 24 == 0) content.showPage(pages[(frameIndex / 24) % 4], now);
    ++frameIndex;
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    content.paint(p, now);
  });
}
BENCHMARK(BM_PaintPageChanges)->UseManualTime();

}  // namespace
