#include "RasterFills.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <optional>

#include "QtTestSupport.h"

namespace {

// A drawing of many antialiased fills, large enough to go through a layer.
void drawing(QPainter& p, const QRectF& frame) {
  p.translate(frame.topLeft());
  QPainterPath body;
  body.addEllipse(QRectF(4, 6, frame.width() - 8, frame.height() - 12));
  QLinearGradient shade(0, 0, 0, frame.height());
  shade.setColorAt(0, QColor(240, 240, 245));
  shade.setColorAt(1, QColor(150, 160, 180));
  p.fillPath(body, shade);
  p.setPen(QPen(QColor(20, 20, 30, 200), 2.5));
  p.drawLine(QPointF(10, 20), QPointF(frame.width() - 12, frame.height() - 9));
  p.setBrush(QColor(255, 90, 110, 160));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(frame.width() * 0.3, frame.height() * 0.6), 9.3, 6.1);
}

// An opaque black picture of 200 by 200 points at `ratio`.
QImage blackCanvas(double ratio) {
  QImage image(QSize(200, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);
  return image;
}

struct Case {
  const char* name;
  double ratio;
  QPointF offset;  // fractional: the layer must land on the same pixels
  double scale;    // a scaled painter, as the strip's robots scale in
  bool clipped;    // a repaint of part of the window
};

}  // namespace

TEST(RasterFills, ALayerPutsTheSamePixelsWhereTheDrawingWouldHave) {
  testApplication();
  RasterFills::fillOnFewThreads();
  const Case cases[] = {
      {"1x", 1, {10.3, 7.6}, 1, false},
      {"2x", 2, {10.3, 7.6}, 1, false},
      {"2x scaled", 2, {20.25, 3.5}, 0.8, false},
      {"2x clipped", 2, {10.3, 7.6}, 1, true},
      {"partly outside the image", 1, {-30.5, 140.2}, 1, false},
  };
  const QRectF frame(0, 0, 90, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto canvas = [&] {
      QImage image(QSize(200, 200) * c.ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(c.ratio);
      image.fill(QColor(0, 0, 0, 255));
      return image;
    };
    auto setUp = [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      if (c.clipped) p.setClipRect(QRectF(40, 40, 35, 50));
      p.translate(c.offset);
      p.scale(c.scale, c.scale);
    };
    QImage direct = canvas(), layered = canvas();
    {
      QPainter p(&direct);
      setUp(p);
      drawing(p, frame);
    }
    QImage layer;
    {
      QPainter p(&layered);
      setUp(p);
      RasterFills::paintAsLayer(p, frame, 1, layer, [&](QPainter& lp) { drawing(lp, frame); });
    }
    // Within rounding: the layer's fills blend onto transparency first.
    EXPECT_LE(largestDifference(direct, layered), 3);
  }
}

TEST(RasterFills, AStretchedLayerLandsWhereItsPictureScaledWouldAtAnySize) {
  testApplication();
  RasterFills::fillOnFewThreads();
  const QRectF drawn(10, 12, 90, 120);  // on whole pixels, as the picture is
  for (double ratio : {1.0, 2.0})
    for (const QRectF& area : {QRectF(30.3, 20.6, 72, 96), QRectF(5.5, 4, 108, 144), QRectF(50, 60, 27, 36)}) {
      SCOPED_TRACE(testing::Message() << ratio << "x onto " << area.width() << " wide");
      // The drawing made alone at its own size, then scaled by the engine.
      QImage picture(drawn.size().toSize() * ratio, QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        drawing(p, QRectF(QPointF(0, 0), drawn.size()));
      }
      QImage expected = blackCanvas(ratio), stretched = blackCanvas(ratio);
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, picture);
      }
      QImage layer;
      {
        QPainter p(&stretched);
        p.setRenderHint(QPainter::Antialiasing);
        RasterFills::paintAsStretchedLayer(p, drawn, area, 1, layer, [&](QPainter& lp) { drawing(lp, drawn); });
      }
      // Within rounding: both are bilinear, weighed in other steps and
      // mixed in another order.
      EXPECT_LE(largestDifference(expected, stretched), 6);
    }
}

// Stretched by a few per cent (a mascot settling into a page's size), the
// drawing is not resampled but drawn through the stretch: as sharp as the
// drawing made at that size, at a fractional place too.
TEST(RasterFills, ALayerStretchedALittleIsDrawnAtItsStretchedSize) {
  testApplication();
  RasterFills::fillOnFewThreads();
  const QRectF drawn(10, 12, 90, 120);
  for (double ratio : {1.0, 2.0})
    for (const QRectF& area : {QRectF(30.3, 20.6, 95.4, 127.2), QRectF(50.25, 40.5, 85.5, 114)}) {
      SCOPED_TRACE(testing::Message() << ratio << "x onto " << area.width() << " wide");
      QImage expected = blackCanvas(ratio), stretched = blackCanvas(ratio);
      {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(area.topLeft());
        p.scale(area.width() / drawn.width(), area.height() / drawn.height());
        p.translate(-drawn.topLeft());
        drawing(p, drawn);
      }
      QImage layer;
      {
        QPainter p(&stretched);
        p.setRenderHint(QPainter::Antialiasing);
        RasterFills::paintAsStretchedLayer(p, drawn, area, 1, layer, [&](QPainter& lp) { drawing(lp, drawn); });
      }
      // Within rounding: the layer's fills blend onto transparency first.
      EXPECT_LE(largestDifference(expected, stretched), 3);
    }
}

TEST(RasterFills, ALayerIsPaintedOnTheFillThreadAndFadedAsAWhole) {
  testApplication();
  RasterFills::fillOnFewThreads();
  QImage image(QSize(200, 200), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QImage layer;
  bool onPool = false;
  {
    QPainter p(&image);
    RasterFills::paintAsLayer(p, QRectF(0, 0, 100, 100), 0.5, layer, [&](QPainter& lp) {
      onPool = QThreadPool::globalInstance()->contains(QThread::currentThread());
      // Two overlapping opaque squares: faded as one layer, their overlap is
      // no darker than either.
      lp.fillRect(QRectF(10, 10, 50, 50), Qt::red);
      lp.fillRect(QRectF(30, 30, 50, 50), Qt::red);
    });
  }
  EXPECT_TRUE(onPool);
  EXPECT_EQ(qAlpha(image.pixel(40, 40)), qAlpha(image.pixel(15, 15)));
  EXPECT_NEAR(qAlpha(image.pixel(40, 40)), 128, 1);
  EXPECT_EQ(qAlpha(image.pixel(95, 5)), 0);
}

TEST(RasterFills, ALayerJobIsPaintedWhileTheCallerDrawsBeneathItAndLiesOverThat) {
  testApplication();
  RasterFills::fillOnFewThreads();
  QImage image(QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QImage layer;
  QSemaphore drewBeneath;
  bool sawCallerDraw = false;
  {
    QPainter p(&image);
    RasterFills::LayerJob job(p, QRectF(20, 20, 60, 60), QRectF(20, 20, 60, 60), 1, layer, [&](QPainter& lp) {
      // Waits for the caller's drawing: it runs meanwhile, not before or after.
      sawCallerDraw = drewBeneath.tryAcquire(1, 5000);
      lp.fillRect(QRectF(20, 20, 60, 60), Qt::red);
    });
    p.fillRect(QRectF(0, 0, 120, 120), Qt::blue);
    drewBeneath.release();
    job.finish(p);
  }
  EXPECT_TRUE(sawCallerDraw);
  EXPECT_EQ(image.pixel(50, 50), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
}

namespace {

// A widget that draws the drawing either way; rendered into an image of
// another pixel ratio, as screenshots and drag images are, its painter is
// redirected and scaled by the image.
class Drawn : public QWidget {
 public:
  explicit Drawn(bool layered) : layered_(layered) { resize(200, 200); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(30.5, 20.25);
    const QRectF frame(0, 0, 90, 120);
    if (layered_) RasterFills::paintAsLayer(p, frame, 1, layer_, [&](QPainter& lp) { drawing(lp, frame); });
    else drawing(p, frame);
  }

 private:
  bool layered_;
  QImage layer_;
};

}  // namespace

TEST(RasterFills, AWidgetRenderedIntoAnImageOfAnotherRatioGetsItsLayerInPlace) {
  testApplication();
  RasterFills::fillOnFewThreads();
  auto render = [](bool layered) {
    QImage image(QSize(400, 400), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    Drawn widget(layered);
    widget.render(&image);
    return image;
  };
  EXPECT_LE(largestDifference(render(false), render(true)), 3);
}

namespace {

// The drawing in a colour of its look, at the frame's top-left.
void drawingOfLook(QPainter& p, const QRectF& frame, quint64 look) {
  p.save();
  drawing(p, frame);
  p.restore();
  p.save();
  p.setBrush(QColor::fromHsv(int(look * 40 % 360), 200, 220));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(frame.topLeft() + QPointF(30, 40), QSizeF(25.5, 19.3)));
  p.restore();
}

// One paint of a kept layer: its look, where its frame lies, the image's
// pixel ratio, the painter's hints and clip.
struct KeptPaint {
  quint64 look = 1;
  QRectF frame{10.3, 7.6, 90, 120};
  double ratio = 2;
  bool antialiased = true;
  std::optional<QRectF> clip;
};

QImage keptCanvas(const KeptPaint& at) {
  QImage image(QSize(200, 200) * at.ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(at.ratio);
  image.fill(Qt::black);
  return image;
}

void setUpKept(QPainter& p, const KeptPaint& at) {
  p.setRenderHint(QPainter::Antialiasing, at.antialiased);
  if (at.clip) p.setClipRect(*at.clip);
}

}  // namespace

// What is kept is copied only while the drawing would put the same pixels
// on the same device pixels; any change of look, size, sub-pixel place,
// pixel ratio or hints paints it again, and what lands is always what the
// drawing itself would have drawn.
TEST(RasterFills, AKeptLayerIsPaintedAgainOnlyWhenItsPixelsWouldChange) {
  testApplication();
  RasterFills::fillOnFewThreads();
  struct Change {
    const char* name;
    std::function<void(KeptPaint&)> change;
    bool paintedAgain;
  };
  const Change changes[] = {
      {"nothing", [](KeptPaint&) {}, false},
      {"moved by whole device pixels", [](KeptPaint& at) { at.frame.translate(3.5, -1); }, false},
      {"a part of it repainted", [](KeptPaint& at) { at.clip = QRectF(40, 40, 35, 50); }, false},
      {"another look", [](KeptPaint& at) { at.look = 2; }, true},
      {"another size", [](KeptPaint& at) { at.frame.setWidth(96); }, true},
      {"moved by part of a device pixel", [](KeptPaint& at) { at.frame.translate(0.25, 0); }, true},
      {"another pixel ratio", [](KeptPaint& at) { at.ratio = 1; }, true},
      {"without antialiasing", [](KeptPaint& at) { at.antialiased = false; }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    RasterFills::KeptLayer kept;
    int paints = 0;
    auto paintKept = [&](const KeptPaint& at) {
      QImage image = keptCanvas(at);
      QPainter p(&image);
      setUpKept(p, at);
      RasterFills::LayerJob job(p, at.frame, at.frame, 1, kept, at.look, [&paints, at](QPainter& lp) {
        ++paints;
        drawingOfLook(lp, at.frame, at.look);
      });
      job.finish(p);
      p.end();
      return image;
    };
    KeptPaint at;
    paintKept(at);
    ASSERT_EQ(paints, 1);
    c.change(at);
    const QImage layered = paintKept(at);
    EXPECT_EQ(paints, c.paintedAgain ? 2 : 1);
    QImage direct = keptCanvas(at);
    {
      QPainter p(&direct);
      setUpKept(p, at);
      drawingOfLook(p, at.frame, at.look);
    }
    EXPECT_LE(largestDifference(direct, layered), 3);
  }
}
