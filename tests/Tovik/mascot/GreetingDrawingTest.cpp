// The greeting card's particles, drawn only where they can show, against
// the same particles all drawn through a clip to the card.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <tuple>

#include "GreetingDrawing.h"
#include "QtTestSupport.h"

namespace {

using namespace Greeting;

QImage cardFrame(double dpr, double t, bool allClipped) {
  QImage image(QSize(520, 150) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Pose pose;
  pose.cardAlpha = 1;
  p.fillPath(cardPath(), gHex(cardColor, 1));
  if (allClipped) {
    p.setClipPath(cardPath());
    drawParticles(p, t, pose);
  } else {
    drawParticlesOnCard(p, t, pose);
  }
  return image;
}

TEST(GreetingDrawing, ParticlesOnTheCardLookAsIfAllWereClippedToIt) {
  // Rings small and wholly inside, crossing the edge, mostly beyond it; the
  // streaks inside, then across the edge.
  for (double dpr : {1.0, 1.25, 2.0})
    for (double t : {0.13, 0.2, 0.35, 0.6, 0.9, 1.5}) {
      SCOPED_TRACE(testing::Message() << "at " << dpr << "x, t " << t);
      const QImage expected = cardFrame(dpr, t, true);
      EXPECT_LE(largestDifference(cardFrame(dpr, t, false), expected), 3);
    }
}

// The robot drawn alone, without hands, at 2x: where its body is not, its
// face must leave no pixel, whether or not it needed the clip to the body
// (a deep crouch sinks the eyes below it).
TEST(GreetingDrawing, TheFaceStaysWithinTheBodyWhereverItLooks) {
  auto draw = [](const Pose& pose, bool bodyOnly) {
    QImage image(QSize(520, 150) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (bodyOnly) {
      const double hh = pose.bodySize / 2;
      p.translate(pose.centerX, pose.centerY);
      p.fillPath(tovikPath(1.34 * hh, hh), Qt::white);
    } else {
      drawTovik(p, pose);
    }
    return image;
  };
  for (double size : {24.0, 80.0})
    for (uint8_t eyes : {0, 1, 2})
      for (auto [lookX, lookY, crouch] : {std::tuple{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {-1.0, 1.0, 0.0},
                                          {0.0, -1.0, 0.0}, {0.5, 0.5, 0.3},
                                          {-0.3, 0.6, 0.6}, {0.0, 0.0, 1.0}})
      {
        SCOPED_TRACE(testing::Message() << "size " << size << " eyes " << int(eyes) << " look " << lookX << ","
                                        << lookY << " crouch " << crouch);
        Pose pose;
        pose.bodySize = size;
        pose.eyeMode = eyes;
        pose.lookX = lookX;
        pose.lookY = lookY;
        pose.crouch = crouch;
        const QImage drawn = draw(pose, false), body = draw(pose, true);
        int strays = 0;
        for (int y = 0; y < drawn.height(); ++y)
          for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(body.pixel(x, y)) == 0 && qAlpha(drawn.pixel(x, y)) != 0) ++strays;
        EXPECT_EQ(strays, 0);
      }
}

}  // namespace
