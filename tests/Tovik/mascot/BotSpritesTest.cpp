// Parts drawn from kept images must look like the same parts drawn directly:
// at every pixel ratio (also after the same part was drawn at another),
// mirrored, squashed and turned; each key keeps its own picture; and a
// shadow kept per step of its offset lands where the direct one does. A
// sheet of both under the build folder's screenshots/ for a person to look
// at.

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <functional>

#include "BotDrawing.h"
#include "BotEngine.h"
#include "BotSprites.h"
#include "MascotImages.h"
#include "QtTestSupport.h"

namespace {

constexpr QSize canvas(64, 64);  // points

QImage draw(double dpr, const QTransform& transform, const std::function<void(QPainter&)>& paint) {
  QImage image(canvas * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(transform);
  paint(p);
  return image;
}

struct Comparison {
  int maxDifference = 0;           // largest channel difference, 0…255
  double meanDifference = 0;       // over the pixels either image paints
  QPointF centroidShift;           // of the alpha, in pixels
};

QPointF alphaCentroid(const QImage& image) {
  double sum = 0, x = 0, y = 0;
  for (int row = 0; row < image.height(); ++row)
    for (int column = 0; column < image.width(); ++column) {
      const double a = qAlpha(image.pixel(column, row));
      sum += a;
      x += a * column;
      y += a * row;
    }
  return sum > 0 ? QPointF(x / sum, y / sum) : QPointF();
}

Comparison compare(const QImage& a, const QImage& b) {
  Comparison c;
  long total = 0, painted = 0;
  for (int row = 0; row < a.height(); ++row)
    for (int column = 0; column < a.width(); ++column) {
      const QRgb x = a.pixel(column, row), y = b.pixel(column, row);
      if (qAlpha(x) == 0 && qAlpha(y) == 0) continue;
      ++painted;
      for (int d : {qRed(x) - qRed(y), qGreen(x) - qGreen(y), qBlue(x) - qBlue(y), qAlpha(x) - qAlpha(y)}) {
        c.maxDifference = std::max(c.maxDifference, std::abs(d));
        total += std::abs(d);
      }
    }
  c.meanDifference = painted > 0 ? double(total) / double(4 * painted) : 0;
  c.centroidShift = alphaCentroid(a) - alphaCentroid(b);
  return c;
}

// A shaded piece with a hairline: edges and fine lines show any blur.
void paintPart(QPainter& p) {
  BotDrawing::paintPiece(p, BotDrawing::roundedRect(QRectF(-7.3, -11.6, 14.6, 23.2), 3), {0x697080, 0x303542}, 24);
  BotDrawing::strokeRound(p, BotDrawing::segment({2.1, -8}, {2.1, 8}), QColor(Qt::white), 0.6);
}
const QRectF partBounds(-8, -12.5, 16, 25);

class BotSpritesTest : public ::testing::Test {
 protected:
  void SetUp() override { testApplication(); }
};

TEST_F(BotSpritesTest, LooksLikeTheDirectDrawingWhateverTheTransform) {
  struct Case {
    const char* name;
    double dpr;
    QTransform transform;
    bool pixelAligned;  // an image made at its own scale lands on whole pixels
  };
  const QTransform centre = QTransform::fromTranslate(32, 32);
  const Case cases[] = {
      {"1x", 1, centre, true},
      {"2x", 2, centre, true},
      {"1x again after 2x", 1, centre, true},
      {"3x", 3, centre, true},
      {"mirrored", 2, QTransform(centre).scale(-1, 1), true},
      {"squashed and turned", 2, QTransform(centre).rotate(3.2).scale(1.015, 0.978), false},
      {"moved by a fraction", 2, QTransform::fromTranslate(32.37, 31.81), false},
  };
  std::vector<std::pair<QString, QImage>> cells;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage direct = draw(c.dpr, c.transform, paintPart);
    const QImage kept = draw(c.dpr, c.transform, [](QPainter& p) {
      BotSprites::draw(p, {BotSprites::Part::earCup, 24.125, 0, 0, {7}}, partBounds, paintPart);
    });
    if (c.dpr == 2) {
      cells.emplace_back(QLatin1String(c.name), direct);
      cells.emplace_back(QStringLiteral("kept"), kept);
    }
    const Comparison d = compare(direct, kept);
    EXPECT_LT(std::hypot(d.centroidShift.x(), d.centroidShift.y()), 0.15);
    if (c.pixelAligned) {
      EXPECT_LE(d.maxDifference, 4);
    } else {
      EXPECT_LT(d.meanDifference, 6);
    }
  }
  MascotImages::save(MascotImages::sheet(cells, 2, 2), QStringLiteral("mascot/kept-parts@2x.png"));
}

TEST_F(BotSpritesTest, EachKeyKeepsItsOwnPicture) {
  auto fill = [](QColor colour) {
    return [colour](QPainter& p) { p.fillRect(QRectF(-5, -5, 10, 10), colour); };
  };
  const QRectF bounds(-5, -5, 10, 10);
  const QTransform centre = QTransform::fromTranslate(32, 32);
  using BotSprites::Part;
  const BotSprites::Key keys[] = {
      {Part::hat, 9.5, 0, 0, {0}},
      {Part::hat, 9.5, 0, 0, {0, 1}},   // another step of the turn
      {Part::hat, 9.75, 0, 0, {0}},     // another size
      {Part::earCup, 9.5, 0, 0, {0}},   // another part
  };
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(keys); ++i) {
      const QImage image = draw(1, centre, [&](QPainter& p) { BotSprites::draw(p, keys[i], bounds, fill(colours[i])); });
      EXPECT_EQ(image.pixelColor(32, 32), colours[i]) << "key " << i << ", round " << round;
    }
}

TEST_F(BotSpritesTest, KeptShadowOnTheBodyLandsWhereTheDirectOneDoes) {
  const double R = 21.5, rx = 1.14 * R, ry = 0.88 * R;
  const QPainterPath body = BotEngine::tovikPath(rx, ry, 0, R);
  // An ear cup's box at the body's right edge, about the origin.
  const QPainterPath cup = BotDrawing::roundedRect(QRectF(0.98 * rx - 0.12 * R, -0.29 * R, 0.24 * R, 0.58 * R), 0.1 * R);
  const QTransform centre = QTransform::fromTranslate(20, 32);
  for (double dpr : {1.0, 2.0})
    for (double y : {-3.37, 0.0, 1.21, 4.9}) {
      SCOPED_TRACE(testing::Message() << "dpr " << dpr << ", y " << y);
      const QImage direct = draw(dpr, centre, [&](QPainter& p) {
        BotDrawing::shadowOnBody(p, cup.translated(0, y), body, 0.5, R);
      });
      const QImage kept = draw(dpr, centre, [&](QPainter& p) {
        BotDrawing::shadowOnBody(p, {BotSprites::Part::earCupShadow, R, rx, ry, {1}}, cup, y, body, 0.5, R);
      });
      const Comparison d = compare(direct, kept);
      EXPECT_LT(std::abs(d.centroidShift.y()), 0.3);
      EXPECT_LT(std::abs(d.centroidShift.x()), 0.3);
      EXPECT_LT(d.meanDifference, 3);
      const QPoint outsideTheBody(int((20 + rx + 0.8) * dpr), int((32 + y) * dpr));
      EXPECT_EQ(qAlpha(kept.pixel(outsideTheBody)), 0) << "kept inside the body";
    }
}

}  // namespace
