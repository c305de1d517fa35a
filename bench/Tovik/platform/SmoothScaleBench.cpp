// A page's layer as the island draws it while the page comes in: scaled a
// little about its centre, at opacity, onto the island at pixel ratio 2.
#include <benchmark/benchmark.h>

#include <QPainter>

#include "FrameTiming.h"
#include "SmoothScale.h"

namespace {

void drawScaledPage(benchmark::State& state, bool ours) {
  QImage layer(QSize(680, 440), QImage::Format_ARGB32_Premultiplied);
  layer.fill(QColor(40, 40, 48, 230));
  layer.setDevicePixelRatio(2);
  QImage island(QSize(1440, 680), QImage::Format_ARGB32_Premultiplied);
  island.setDevicePixelRatio(2);
  island.fill(Qt::black);
  const double scale = 0.985;
  const QRectF target(20 + 170 * (1 - scale), 60 + 110 * (1 - scale), 340 * scale, 220 * scale);
  timedFrames(state, [&] {
    QPainter p(&island);
    p.setOpacity(0.7);
    if (ours) {
      SmoothScale::drawImage(p, target, layer);
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(target, layer);
    }
  });
}

void BM_ScaledPageOurs(benchmark::State& state) { drawScaledPage(state, true); }
void BM_ScaledPageRasterEngine(benchmark::State& state) { drawScaledPage(state, false); }
BENCHMARK(BM_ScaledPageOurs)->UseManualTime();
BENCHMARK(BM_ScaledPageRasterEngine)->UseManualTime();

// The resampling alone, without the copy onto the island.
void BM_ResampleOnly(benchmark::State& state) {
  QImage layer(QSize(680, 440), QImage::Format_ARGB32_Premultiplied);
  layer.fill(QColor(40, 40, 48, 230));
  QImage dest(QSize(672, 434), QImage::Format_ARGB32_Premultiplied);
  timedFrames(state, [&] { SmoothScale::resample(layer, dest, {0.985, 0.985}, {0.3, 0.6}); });
}
BENCHMARK(BM_ResampleOnly)->UseManualTime();

}  // namespace
