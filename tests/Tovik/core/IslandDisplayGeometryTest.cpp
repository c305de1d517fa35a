/*
 * Checks two pure calculations on hand-made screen snapshots: how large the notch comes out, and
 * which of several screens is picked. Snapshots come from one helper whose defaults describe a
 * screen with no inset, no strips and no main flag, so each case spells out only what matters to
 * it. No real display is queried.
 */
#include "IslandDisplayGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const QSizeF fallback{184, 32};
const double infinite = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

IslandDisplaySnapshot screen(QRectF frame, double safeTop = 0, std::optional<double> left = {},
                             std::optional<double> right = {}, bool isMain = false) {
  return {frame, safeTop, left, right, isMain};
}

}  // namespace

TEST(IslandDisplayGeometry, NotchMeasurement) {
  const QRectF laptop(0, 0, 1512, 982);
  struct Case {
    const char* name;
    IslandDisplaySnapshot s;
    QSizeF notch;
  };
  // Width and height fall back separately. With both strips the width is what they leave free,
  // 1512 - 662 - 662 = 188; strips of 756 leave 0, so the width becomes 184 while the inset's 38
  // stays. An unusable inset discards the strips too, giving 184 by 32.
  const std::vector<Case> cases{
      {"housing with both strips", screen(laptop, 38, 662, 662), {188, 38}},
      {"housing without strips", screen(laptop, 38), {184, 38}},
      {"one strip only", screen(laptop, 38, 662, {}), {184, 38}},
      {"no housing, strips reported", screen(laptop, 0, 662, 662), {184, 32}},
      {"inset as tall as the screen", screen(laptop, 982, 662, 662), {184, 32}},
      {"inset not finite", screen(laptop, infinite, 662, 662), {184, 32}},
      {"inset NaN", screen(laptop, notANumber, 662, 662), {184, 32}},
      {"strips cover the screen", screen(laptop, 38, 756, 756), {184, 38}},
      {"strips wider than the screen", screen(laptop, 38, 1000, 1000), {184, 38}},
      {"zero strip", screen(laptop, 38, 0, 662), {184, 38}},
      {"strip not finite", screen(laptop, 38, infinite, 662), {184, 38}},
      {"negative strip", screen(laptop, 38, -10, 662), {184, 38}},
      {"plain Linux screen", screen(QRectF(0, 0, 1920, 1080)), {184, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IslandDisplayGeometry::notchSize(c.s, fallback), c.notch);
  }
}

TEST(IslandDisplayGeometry, ScreenChoice) {
  const auto external = screen(QRectF(0, 0, 2560, 1440), 0, {}, {}, true);
  // Listed second and not main, so only its housing can explain the choice.
  const auto builtIn = screen(QRectF(2560, 0, 1512, 982), 38, 662, 662, false);
  const auto plain = screen(QRectF(-1920, 0, 1920, 1080));
  const auto plainMain = screen(QRectF(0, 0, 1920, 1080), 0, {}, {}, true);

  EXPECT_EQ(IslandDisplayGeometry::select({external, builtIn}), builtIn);  // a housing wins over main
  EXPECT_EQ(IslandDisplayGeometry::select({plain, plainMain}), plainMain);  // else the main screen
  EXPECT_EQ(IslandDisplayGeometry::select({plain, external}), external);
  auto second = plain;
  // Moved so that the two snapshots differ; otherwise the comparison could not tell which was
  // chosen.
  second.frame.moveLeft(5000);
  EXPECT_EQ(IslandDisplayGeometry::select({plain, second}), plain);  // else the first listed
  EXPECT_FALSE(IslandDisplayGeometry::select({}));

  // Unusable frames are never chosen, even with the only housing or as main.
  for (QRectF bad : {QRectF(0, 0, 0, 982), QRectF(0, 0, 1512, 0), QRectF(0, 0, -1512, 982), QRectF(notANumber, 0, 1512, 982),
                     QRectF(0, infinite, 1512, 982), QRectF(0, 0, infinite, 982)}) {
    // Housing and main flag together would win over the plain screen if the frame were not checked
    // first.
    auto housing = screen(bad, 38, 662, 662, true);
    EXPECT_EQ(IslandDisplayGeometry::select({housing, plain}), plain);
    EXPECT_FALSE(IslandDisplayGeometry::select({housing}));
  }
}
