#include "PixelCache.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include "QtTestSupport.h"

namespace {

struct Counted {
  int draws = 0;
  void operator()(QPainter& p) {
    ++draws;
    QPainterPath path;
    path.addRoundedRect(QRectF(0.3, 0.2, 60.5, 30.25), 9, 9);
    p.fillPath(path, QColor(10, 200, 90, 220));
  }
};

QImage canvas() {
  QImage image(QSize(200, 120) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::black);
  return image;
}

// Draws the shape at `at` onto a fresh canvas, through the cache or not.
QImage drawnAt(QPointF at, PixelCache* cache, Counted& counted, bool same = true) {
  QImage image = canvas();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(at);
  const QRectF area(0, 0, 62, 32);
  if (cache) cache->paint(p, area, same, [&](QPainter& q) { counted(q); });
  else counted(p);
  return image;
}

}  // namespace

TEST(PixelCache, KeepsADrawingSeenTwiceAndCopiesItOntoTheSamePixels) {
  testApplication();
  PixelCache cache;
  Counted cached, direct;
  // Half a point is a whole device pixel at 2x: kept; a quarter is not.
  const struct {
    QPointF at;
    bool same;
    int drawsSoFar;
  } frames[] = {
      {{10.25, 7.5}, true, 1},   // new: drawn directly
      {{10.25, 7.5}, true, 2},   // seen twice: drawn into the cache
      {{10.25, 7.5}, true, 2},   // copied
      {{30.75, 12.0}, true, 2},  // moved by whole device pixels: copied
      {{30.5, 12.0}, true, 3},   // moved by half a device pixel: drawn again
      {{30.5, 12.0}, false, 4},  // something else at the same place: drawn again
  };
  for (const auto& f : frames) {
    const QImage got = drawnAt(f.at, &cache, cached, f.same);
    EXPECT_EQ(cached.draws, f.drawsSoFar) << f.at.x();
    EXPECT_EQ(got, drawnAt(f.at, nullptr, direct)) << f.at.x();
  }
}
