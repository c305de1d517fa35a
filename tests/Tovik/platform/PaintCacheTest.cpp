#include "PaintCache.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "QtTestSupport.h"

namespace {

QPainterPath rounded(const QRectF& r) {
  QPainterPath path;
  path.addRoundedRect(r, 8, 8);
  return path;
}

// A rounded outline filled and stroked: curves, antialiasing and a line
// half a point outside its bounds, what the cached drawings are made of.
void drawBadge(QPainter& p, const QRectF& r, const QColor& colour) {
  p.fillPath(rounded(r), colour);
  p.setPen(QPen(QColor(255, 255, 255, 128), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded(r));
}

QImage canvas(double dpr) {
  QImage image(QSize(120, 80) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  return image;
}

// `draw` once directly and twice through a cache (made, then reused), each
// on its own canvas, with `setUp` applied to each painter first.
template <typename SetUp>
void expectSameAsDirect(double dpr, const QRectF& r, SetUp setUp, const std::string& name) {
  PaintCache cache(4);
  QImage direct = canvas(dpr);
  {
    QPainter p(&direct);
    p.setRenderHint(QPainter::Antialiasing);
    setUp(p);
    drawBadge(p, r, Qt::darkCyan);
  }
  for (int pass = 0; pass < 2; ++pass) {
    QImage cached = canvas(dpr);
    QPainter p(&cached);
    p.setRenderHint(QPainter::Antialiasing);
    setUp(p);
    cache.paint(p, r, {}, [&](QPainter& layer) { drawBadge(layer, r, Qt::darkCyan); });
    p.end();
    // One level of rounding where the copy blends what the drawing blended.
    EXPECT_LE(largestDifference(direct, cached), 1) << name << " pass " << pass;
  }
  EXPECT_EQ(cache.size(), 1u) << name;
}

}  // namespace

TEST(PaintCache, CopiesMatchTheDrawingAtEveryPixelRatioAndPosition) {
  testApplication();
  const auto none = [](QPainter&) {};
  for (double dpr : {1.0, 1.5, 2.0}) {
    const std::string at = " at " + std::to_string(dpr);
    expectSameAsDirect(dpr, QRectF(10, 10, 60, 40), none, "whole points" + at);
    expectSameAsDirect(dpr, QRectF(10.3, 9.75, 60.5, 40.25), none, "fractions of a point" + at);
    expectSameAsDirect(dpr, QRectF(0, 0, 60, 40), [](QPainter& p) { p.translate(20.4, 7.6); }, "moved" + at);
  }
}

TEST(PaintCache, ScaledOrTurnedPaintersDrawDirectlyAndKeepNothing) {
  testApplication();
  const std::vector<std::pair<const char*, QTransform>> cases{
      {"scaling in", QTransform::fromScale(0.97, 0.97)},
      {"stretched", QTransform::fromScale(1, 1.2)},
      {"turned", QTransform().rotate(10)},
  };
  for (const auto& [name, transform] : cases) {
    PaintCache cache(4);
    QImage direct = canvas(2), cached = canvas(2);
    const QRectF r(20, 10, 60, 40);
    {
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(transform);
      drawBadge(p, r, Qt::darkCyan);
    }
    {
      QPainter p(&cached);
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(transform);
      cache.paint(p, r, {}, [&](QPainter& layer) { drawBadge(layer, r, Qt::darkCyan); });
    }
    EXPECT_EQ(direct, cached) << name;
    EXPECT_EQ(cache.size(), 0u) << name;
  }
}

// A cached picture never stands in for another: a new key, size or pixel
// ratio draws anew, and the least recently used picture makes room.
TEST(PaintCache, EachKeySizeAndRatioHasItsOwnPicture) {
  testApplication();
  PaintCache cache(3);
  int drawn = 0;
  const auto paint = [&](double dpr, const QRectF& r, const QString& key, const QColor& colour) {
    QImage image = canvas(dpr);
    QPainter p(&image);
    cache.paint(p, r, key, [&](QPainter& layer) {
      ++drawn;
      layer.fillRect(r, colour);
    });
    p.end();
    return QColor(image.pixel((r.center() * dpr).toPoint()));
  };
  const QRectF small(10, 10, 20, 20), large(10, 10, 40, 30);
  EXPECT_EQ(paint(1, small, "red", Qt::red), QColor(Qt::red));
  EXPECT_EQ(paint(1, small, "blue", Qt::blue), QColor(Qt::blue));
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(paint(1, small, "red", Qt::green), QColor(Qt::red)) << "the same key is the same picture";
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(paint(1, large, "red", Qt::green), QColor(Qt::green)) << "another size";
  EXPECT_EQ(paint(2, small, "red", Qt::yellow), QColor(Qt::yellow)) << "another pixel ratio";
  EXPECT_EQ(drawn, 4);
  EXPECT_EQ(cache.size(), 3u);
  // "blue" was used least lately and made room.
  EXPECT_EQ(paint(1, small, "blue", Qt::magenta), QColor(Qt::magenta));
  EXPECT_EQ(drawn, 5);
}

// A widget page is drawn into the island's layer through a redirected
// painter whose device is the widget (pixel ratio 1): the picture still
// lands at the layer's pixel ratio and position.
TEST(PaintCache, WidgetsDrawnIntoALayerGetPicturesAtTheLayersRatio) {
  testApplication();
  struct Badge : QWidget {
    PaintCache cache{2};
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r(5.5, 5, 60, 30);
      cache.paint(p, r, {}, [&](QPainter& layer) { drawBadge(layer, r, Qt::darkCyan); });
    }
  } cached;
  struct Plain : QWidget {
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      drawBadge(p, QRectF(5.5, 5, 60, 30), Qt::darkCyan);
    }
  } direct;
  const auto renderAt = [](QWidget& w) {
    w.resize(80, 50);
    QImage layer = canvas(2);
    QPainter p(&layer);
    p.translate(13, 9);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    return layer;
  };
  EXPECT_LE(largestDifference(renderAt(direct), renderAt(cached)), 1);
}
