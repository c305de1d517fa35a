// Where the outfits sit: the hat line, the eye anchors, the lenses and the
// sleep mask, and the sizes at which details are left out.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "OutfitGeometry.h"

namespace {

constexpr double R = 30, rx = 1.14 * R, ry = 0.88 * R;

TEST(OutfitGeometryTest, HatsBobWithTheNod) {
  EXPECT_DOUBLE_EQ(OutfitGeometry::hatLine(R, ry, 0), -ry);
  EXPECT_DOUBLE_EQ(OutfitGeometry::hatLine(R, ry, 0.3), -ry - 0.2 * R * std::sin(0.3));
  EXPECT_DOUBLE_EQ(OutfitGeometry::hatLine(R, ry, -0.3), -ry + 0.2 * R * std::sin(0.3));
}

TEST(OutfitGeometryTest, AtRestBothLensesSitOnTheEyeAnchors) {
  const auto a = OutfitGeometry::eyeAnchors(0, 0, 0, rx, ry);
  const double x = std::sin(0.37) * std::cos(0.12) * rx, y = std::sin(0.12) * ry;
  EXPECT_NEAR(a.left.x(), -x, 1e-12);
  EXPECT_NEAR(a.right.x(), x, 1e-12);
  EXPECT_NEAR(a.left.y(), y, 1e-12);
  EXPECT_NEAR(a.right.y(), y, 1e-12);
  for (double side : {-1.0, 1.0}) {
    const auto w = OutfitGeometry::lensWidth(R, 0, a.elevation, side);
    ASSERT_TRUE(w);
    EXPECT_NEAR(*w, 0.6 * R * std::cos(0.37), 1e-12);
  }
  EXPECT_NEAR(OutfitGeometry::lensHeight(R, a.elevation), 0.45 * R * std::cos(0.12), 1e-12);
}

TEST(OutfitGeometryTest, ALensTurnedAwayIsLeftOutAndANarrowOneKeepsItsLeastWidth) {
  struct Case {
    double yaw, pitch;
    std::optional<double> left, right;  // widths in units of R
  };
  const Case cases[] = {
      // Turned right: the right lens goes round the side of the head.
      {1.3, 0, 0.6 * std::cos(1.3 - 0.37), std::nullopt},
      {-1.3, 0, std::nullopt, 0.6 * std::cos(1.3 - 0.37)},
      // Still facing a little: the width stops at 0.22 of the full one.
      {1.0, 0, 0.6 * std::cos(0.63), 0.6 * 0.22},
      // Nodded far down: both go.
      {0, 1.65, std::nullopt, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << k.yaw << " pitch " << k.pitch);
    const double phi = OutfitGeometry::eyeAnchors(k.yaw, k.pitch, 0, rx, ry).elevation;
    const auto left = OutfitGeometry::lensWidth(R, k.yaw, phi, -1), right = OutfitGeometry::lensWidth(R, k.yaw, phi, 1);
    ASSERT_EQ(left.has_value(), k.left.has_value());
    ASSERT_EQ(right.has_value(), k.right.has_value());
    if (left) {
      EXPECT_NEAR(*left / R, *k.left, 1e-12);
    }
    if (right) {
      EXPECT_NEAR(*right / R, *k.right, 1e-12);
    }
  }
  // The rule's edge: a product of 0.04 or less is turned away.
  const double a = std::acos(0.04);
  EXPECT_FALSE(OutfitGeometry::lensWidth(R, a - 0.37 + 1e-6, 0, 1));
  EXPECT_TRUE(OutfitGeometry::lensWidth(R, a - 0.37 - 1e-6, 0, 1));
}

TEST(OutfitGeometryTest, SleepMaskSlidesDownWhileItFadesIn) {
  struct Case {
    double m, lift, opacity;
  };
  for (const Case& c : {Case{0, 0.6 * R, 0}, Case{0.5, 0.3 * R, 0.65}, Case{1 / 1.3, 0.6 * (1 - 1 / 1.3) * R, 1},
                        Case{1, 0, 1}}) {
    const auto place = OutfitGeometry::sleepMask(c.m, R);
    EXPECT_NEAR(place.lift, c.lift, 1e-12) << c.m;
    EXPECT_NEAR(place.opacity, c.opacity, 1e-12) << c.m;
  }
}

TEST(OutfitGeometryTest, DetailsAndBlurOnlyOnLargerMascots) {
  EXPECT_FALSE(OutfitGeometry::showsRibs(12));
  EXPECT_TRUE(OutfitGeometry::showsRibs(12.01));
  EXPECT_FALSE(OutfitGeometry::blursShadows(13));
  EXPECT_TRUE(OutfitGeometry::blursShadows(13.01));
  EXPECT_FALSE(OutfitGeometry::showsStitching(13));
  EXPECT_TRUE(OutfitGeometry::showsStitching(13.01));
  EXPECT_DOUBLE_EQ(OutfitGeometry::partyHatHeight(12.99), 0.72);
  EXPECT_DOUBLE_EQ(OutfitGeometry::partyHatHeight(13), 1);
}

}  // namespace
