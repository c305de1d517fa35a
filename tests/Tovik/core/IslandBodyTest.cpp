// The body drawn in pieces on the screen's pixels against the same body drawn
// as one antialiased outline over its nine-slice shadow: the same pixels
// within antialiasing's noise, for open, springing, resting and hidden shapes
// at sub-pixel positions and several pixel ratios.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "IslandBody.h"

namespace {

struct Case {
  const char* name;
  IslandShape shape;
  bool shadowed;
  QPointF at;  // the island's top-left in the image, in points
};

const Case cases[] = {
    {"open", {520, 200, 20, 12}, true, {100, 0}},
    {"open at a third of a pixel", {520, 200.4, 20, 12}, true, {100.3, 0}},
    {"open at half a pixel", {519.5, 160.5, 20, 12}, true, {100.5, 0}},
    {"springing open", {333.7, 97.3, 14.6, 9.2}, true, {193.15, 0}},
    {"just opening", {190.2, 35.1, 8.4, 6.3}, true, {264.9, 0}},
    {"pulled", {520, 211.8, 20, 12}, true, {100, 0}},
    {"resting", {276, 32, 8, 6}, false, {222.25, 0}},
    {"resting on a tall notch", {300.6, 48, 10, 8}, false, {209.7, 0}},
    {"hidden", {184, 20, 5, 0}, false, {268, 0}},
    {"too small for pieces", {30, 9, 8, 6}, true, {345.5, 0}},
};

QImage drawn(const Case& c, double ratio, bool whole) {
  QImage image(QSize(720, 260) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(c.at);
  IslandBody body;
  if (whole) body.paintWhole(p, c.shape, c.shadowed);
  else body.paint(p, c.shape, c.shadowed);
  return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      worst = std::max({worst, std::abs(qAlpha(la[x]) - qAlpha(lb[x])), std::abs(qRed(la[x]) - qRed(lb[x])),
                        std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x]))});
    }
  }
  return worst;
}

}  // namespace

TEST(IslandBody, PiecesOnDevicePixelsMatchTheWholeOutline) {
  for (const Case& c : cases)
    for (double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
      const QImage pieces = drawn(c, ratio, false);
      const QImage whole = drawn(c, ratio, true);
      EXPECT_LE(largestDifference(pieces, whole), 3);
      // Solid where the body is whole.
      const QPointF middle = (c.at + QPointF(c.shape.width / 2, c.shape.height / 2)) * ratio;
      EXPECT_EQ(pieces.pixel(middle.toPoint()), qRgba(0, 0, 0, 255));
    }
}

TEST(IslandBody, ARestingShapeIsCopiedAsDrawn) {
  // Drawn twice, the body comes from its kept picture the second time.
  const Case& c = cases[1];
  QImage first(QSize(720, 260) * 2, QImage::Format_ARGB32_Premultiplied);
  first.setDevicePixelRatio(2);
  first.fill(Qt::transparent);
  QImage second = first;
  IslandBody body;
  for (QImage* image : {&first, &second}) {
    QPainter p(image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.at);
    body.paint(p, c.shape, c.shadowed);
  }
  EXPECT_EQ(largestDifference(first, second), 0);
}

TEST(IslandBody, TheShadowHasNoSeamsAtFractionalPixelRatios) {
  for (const Case& c : {cases[0], cases[3]})
    for (double ratio : {1.25, 1.5}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
      const QImage image = drawn(c, ratio, false);
      const IslandShape& s = c.shape;
      auto alpha = [&](double x, double y) {
        return qAlpha(image.pixel((QPointF(c.at.x() + x, y) * ratio).toPoint()));
      };
      // Beside the straight sides each column is one alpha all the way down,
      // below the straight bottom each row one alpha all the way across.
      for (double x = -IslandShadow::reach + 0.5; x < -0.5; x += 1 / ratio)
        for (double y = IslandShadow::offset + s.cornerRadius + 2; y < s.height - s.cornerRadius - 2; y += 1 / ratio)
          ASSERT_EQ(alpha(x, y), alpha(x, s.height / 2)) << x << ", " << y;
      for (double y = s.height + 1; y < s.height + IslandShadow::offset + IslandShadow::reach; y += 1 / ratio)
        for (double x = s.cornerRadius + 2; x < s.width - s.cornerRadius - 2; x += 1 / ratio)
          ASSERT_EQ(alpha(x, y), alpha(s.width / 2, y)) << x << ", " << y;
    }
}
