#include "SmoothScale.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include "QtTestSupport.h"

namespace {

// A picture with hard edges, soft shading and see-through parts, inside a
// transparent margin (as a page's or the mascot's layer has), so that the
// raster engine's smooth drawing and ours agree up to the picture's border.
QImage picture(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF inside = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(3, 3, -3, -3);
  QLinearGradient shade(inside.topLeft(), inside.bottomRight());
  shade.setColorAt(0, QColor(240, 60, 20));
  shade.setColorAt(1, QColor(20, 90, 250, 120));
  p.fillRect(inside, shade);
  p.setPen(QPen(Qt::white, 1));
  for (double x = inside.left() + 2; x < inside.right(); x += 5) p.drawLine(QPointF(x, inside.top()), QPointF(x, inside.bottom()));
  p.setBrush(QColor(0, 0, 0, 200));
  p.drawEllipse(inside.center(), inside.width() / 4, inside.height() / 5);
  return image;
}

QImage canvas(QSize size, double ratio) {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(30, 30, 30));
  return image;
}

// A picture drawn scaled onto a fresh canvas, by us or by the raster engine
// with the matching filter.
struct DrawCase {
  const char* name;
  double ratio;
  QRectF target;
  double opacity;
  bool clipped;
};

QImage drawn(const DrawCase& c, const QImage& source, bool ours, SmoothScale::Filter filter) {
  QImage image = canvas({160, 140}, c.ratio);
  QPainter p(&image);
  if (c.clipped) p.setClipRect(QRectF(40, 20, 35, 30));
  p.setOpacity(c.opacity);
  if (ours) {
    SmoothScale::drawImage(p, c.target, source, filter);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform, filter == SmoothScale::Filter::smooth);
    p.drawImage(c.target, source);
  }
  return image;
}

}  // namespace

TEST(SmoothScale, DrawsWhatTheRasterEnginesSmoothTransformDraws) {
  const DrawCase cases[] = {
      {"shrunk a little, 1x", 1, {10.3, 7.6, 97, 58.2}, 1, false},
      {"shrunk a little at opacity, 2x", 2, {10.3, 7.6, 97, 58.2}, 0.6, false},
      {"grown, 2x", 2, {4.25, 3.5, 131, 80}, 1, false},
      {"halved, 1x", 1, {20, 20, 50, 30}, 0.8, false},
      {"clipped, 2x", 2, {10.3, 7.6, 97, 58.2}, 1, true},
      {"partly outside the canvas", 1, {-30.5, 100.2, 97, 58.2}, 1, false},
  };
  const QImage source = picture({100, 60});
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto draw = [&](bool ours) { return drawn(c, source, ours, SmoothScale::Filter::smooth); };
    // Within rounding: both are 8-bit bilinear, mixed in another order.
    EXPECT_LE(largestDifference(draw(false), draw(true)), 4);
  }
}

TEST(SmoothScale, AnUnscaledPictureAtWholePixelsIsCopiedExactly) {
  const QImage source = picture({40, 30});
  QImage dest(40, 30, QImage::Format_ARGB32_Premultiplied);
  SmoothScale::resample(source, dest, {1, 1}, {0, 0});
  EXPECT_EQ(largestDifference(source, dest), 0);
}

TEST(SmoothScale, ATurnedPainterStillGetsThePicture) {
  const QImage source = picture({100, 60});
  auto draw = [&](bool ours) {
    QImage image = canvas({160, 160}, 1);
    QPainter p(&image);
    p.translate(80, 20);
    p.rotate(30);
    if (ours) {
      SmoothScale::drawImage(p, QRectF(0, 0, 90, 54), source);
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(0, 0, 90, 54), source);
    }
    return image;
  };
  EXPECT_EQ(largestDifference(draw(false), draw(true)), 0);
}

// The cheap filter takes each pixel from the source pixel under its centre,
// as the raster engine's unsmoothed drawing does: at a page's scales, also
// at opacity and clipped; outside the picture stays as it was.
TEST(SmoothScale, NearestSamplingDrawsWhatTheRasterEngineDrawsUnsmoothed) {
  const DrawCase cases[] = {
      {"shrunk as a page leaving, 2x", 2, {11.5, 8, 97, 58.2}, 1, false},
      {"grown, at opacity, 1x", 1, {4.25, 3.5, 103, 61.8}, 0.4, false},
      {"clipped, 2x", 2, {10.3, 7.6, 97.5, 58.5}, 1, true},
  };
  const QImage source = picture({100, 60});
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto draw = [&](bool ours) { return drawn(c, source, ours, SmoothScale::Filter::nearest); };
    const QImage theirs = draw(false), ours = draw(true);
    // A pixel centre that falls exactly between two source pixels may be
    // rounded either way: a few pixels along a row or column may differ.
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x) differing += ours.pixel(x, y) != theirs.pixel(x, y);
    EXPECT_LE(differing, ours.width() * ours.height() / 100);
  }
}
