// One outfit (or the sleep mask) drawn on the mascot's head, as every frame
// does, at body radius R = 30 and 12 and pixel ratio 2. The head turns a
// little every frame, so each frame builds its blurred shadow afresh, as a
// mascot following the pointer does. Goals: under 2 ms at R = 30, under
// 0.3 ms at R = 12.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "FrameTiming.h"
#include "BotEngine.h"
#include "ManualScheduler.h"
#include "Outfit.h"

namespace {

// Range 0: the outfit's index, or 7 for the sleep mask; range 1: R.
void BM_OutfitDraw(benchmark::State& state) {
  benchApplication();
  const int piece = int(state.range(0));
  const double R = double(state.range(1)), rx = 1.14 * R, ry = 0.88 * R;
  ManualScheduler scheduler;
  BotEngine engine(BotEngine::Services{&scheduler, [] { return 0.5; }, nullptr, nullptr});
  engine.sleepMask = piece == 7 ? 1 : 0;  // a worn mask hides the glasses
  const QPainterPath body = BotEngine::tovikPath(rx, ry, 0, R);
  QImage canvas(QSize(int(4 * R), int(4 * R)) * 2, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(2);
  canvas.fill(Qt::black);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(2 * R, 2 * R);
  int frame = 0;
  for (auto _ : state) {
    engine.yaw = 0.3 * std::sin(0.05 * ++frame);
    if (piece < 7) engine.drawOutfit(p, Outfits::allCases[size_t(piece)], body, R, rx, ry);
    else engine.drawSleepMask(p, body, R, rx, ry);
  }
  state.SetLabel(piece < 7 ? Outfits::title(Outfits::allCases[size_t(piece)]).toStdString() : "sleep mask");
}
BENCHMARK(BM_OutfitDraw)->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {30, 12}})->Unit(benchmark::kMicrosecond);

}  // namespace
