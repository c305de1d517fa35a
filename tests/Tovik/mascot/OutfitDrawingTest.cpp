// The outfits and the sleep mask on the mascot: each piece shows at every
// size, the glasses give way to the sleep mask, drawing leaves the painter as
// it found it, and contact sheets of every piece in every pose under the
// build folder's screenshots/ for a person to look at.

#include <gtest/gtest.h>

#include <QPainter>
#include <optional>

#include "BotDrawing.h"
#include "BotEngineFixture.h"
#include "MascotImages.h"
#include "Outfit.h"
#include "QtTestSupport.h"

namespace {

using namespace MascotImages;

struct Pose {
  const char* name;
  double yaw, pitch;
};
constexpr Pose poses[] = {{"rest", 0, 0}, {"y-.6", -0.6, 0}, {"y+.6", 0.6, 0}, {"p-.3", 0, -0.3}, {"p+.3", 0, 0.3}};

class OutfitDrawingTest : public BotEngineFixture {
 protected:
  void SetUp() override {
    testApplication();
    BotEngineFixture::SetUp();
  }
  // A still mascot of body radius R wearing `outfit` and the mask at `mask`.
  std::unique_ptr<BotEngine> wearing(std::optional<Outfit> outfit, double R, double mask = 0, Pose pose = poses[0]) {
    auto e = makeEngine();
    e->lastTime = scheduler.now();
    e->outfit = outfit;
    e->sleepMask = mask;
    e->yaw = pose.yaw;
    e->pitch = pose.pitch;
    e->particleOverhang = 0.6 * R;  // room above the head for tall hats
    return e;
  }
  static QSizeF canvasFor(double R) { return {R / 0.3, R / 0.3 + 0.6 * R}; }
  static int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
  }
};

TEST_F(OutfitDrawingTest, EveryPieceShowsAtEverySize) {
  for (double R : {12.0, 13.5, 30.0}) {
    const QImage bare = render(*wearing(std::nullopt, R), canvasFor(R));
    for (Outfit outfit : Outfits::allCases) {
      const int changed = differing(bare, render(*wearing(outfit, R), canvasFor(R)));
      EXPECT_GT(changed, int(R * R * 0.2)) << Outfits::title(outfit).toStdString() << " at R " << R;
    }
    EXPECT_GT(differing(bare, render(*wearing(std::nullopt, R, 1), canvasFor(R))), int(R * R * 0.2))
        << "sleep mask at R " << R;
  }
}

TEST_F(OutfitDrawingTest, SunglassesGiveWayToTheSleepMask) {
  const double R = 30;
  const QImage maskOnly = render(*wearing(std::nullopt, R, 1), canvasFor(R));
  EXPECT_EQ(differing(maskOnly, render(*wearing(Outfit::sunglasses, R, 1), canvasFor(R))), 0);
  const QImage halfMask = render(*wearing(std::nullopt, R, 0.5), canvasFor(R));
  EXPECT_GT(differing(halfMask, render(*wearing(Outfit::sunglasses, R, 0.5), canvasFor(R))), 0);
}

TEST_F(OutfitDrawingTest, DrawingLeavesThePainterAsItFoundIt) {
  const double R = 30;
  QImage image(canvasFor(R).toSize() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  QPainter p(&image);
  p.translate(50, 60);
  p.setOpacity(0.8);
  const QPainterPath body = BotEngine::tovikPath(1.14 * R, 0.88 * R, 0, R);
  auto e = wearing(std::nullopt, R, 0.5, poses[2]);
  for (Outfit outfit : Outfits::allCases) {
    e->drawOutfit(p, outfit, body, R, 1.14 * R, 0.88 * R);
    EXPECT_EQ(p.worldTransform(), QTransform::fromTranslate(50, 60)) << Outfits::title(outfit).toStdString();
    EXPECT_DOUBLE_EQ(p.opacity(), 0.8);
    EXPECT_FALSE(p.hasClipping());
  }
  e->drawSleepMask(p, body, R, 1.14 * R, 0.88 * R);
  EXPECT_EQ(p.worldTransform(), QTransform::fromTranslate(50, 60));
  EXPECT_DOUBLE_EQ(p.opacity(), 0.8);
  EXPECT_FALSE(p.hasClipping());
}

// The two loops of the bow are mirror images with the same box: each must
// cast its own shadow, not the other's.
TEST_F(OutfitDrawingTest, MirroredShapesCastMirroredBlurredShadows) {
  auto shadowOf = [](double side) {
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(side * 30, -10);
    path.lineTo(side * 30, 10);
    path.closeSubpath();
    QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(side < 0 ? 70 : 10, 20);
    BotDrawing::fillBlurred(p, path, QColor(Qt::black), 2);
    return image;
  };
  // Where the shadow's weight lies across the image.
  auto centreX = [](const QImage& image) {
    double sum = 0, weighted = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const double a = qAlpha(image.pixel(x, y));
        sum += a;
        weighted += a * (x + 0.5);
      }
    return weighted / sum;
  };
  const double right = centreX(shadowOf(1)), left = centreX(shadowOf(-1));
  EXPECT_NEAR(right, 30, 1) << "a triangle's weight lies a third from its wide end";
  EXPECT_NEAR(left, 80 - right, 0.5);
}

TEST_F(OutfitDrawingTest, ContactSheetsOfEveryPieceInEveryPose) {
  for (double R : {12.0, 13.5, 30.0}) {
    std::vector<std::pair<QString, QImage>> cells;
    for (Outfit outfit : Outfits::allCases)
      for (const Pose& pose : poses)
        cells.emplace_back(pose.yaw == 0 && pose.pitch == 0 ? Outfits::title(outfit) : pose.name,
                           render(*wearing(outfit, R, 0, pose), canvasFor(R)));
    for (const Pose& pose : poses)
      cells.emplace_back(pose.yaw == 0 && pose.pitch == 0 ? QStringLiteral("Mask") : pose.name, render(*wearing(std::nullopt, R, 1, pose), canvasFor(R)));
    cells.emplace_back(QStringLiteral("Mask .5"), render(*wearing(std::nullopt, R, 0.5), canvasFor(R)));
    cells.emplace_back(QStringLiteral("+glasses"),
                       render(*wearing(Outfit::sunglasses, R, 0.5), canvasFor(R)));
    save(sheet(cells, 5, 2), QStringLiteral("mascot-outfits-R%1@2x.png").arg(R));
  }
}

}  // namespace
