// The compact settings page's small controls: the slider's arithmetic, the
// switch's spring and the segmented choice's options and chip.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MiniSegmented.h"
#include "MiniSlider.h"
#include "MiniSwitch.h"
#include "PageTestSupport.h"

TEST(MiniSlider, PointerPositionGivesAValueWithinTheRange) {
  const MiniSlider slider(0, 0.2);
  struct Case {
    double width, p, value;
  };
  const Case cases[] = {
      {96, 5, 0},        // the knob's centre at the leading end
      {96, 91, 0.2},     // ... and at the trailing end
      {96, 48, 0.1},     // the middle of the track
      {96, 0, 0},        // on the track's very edge, before the knob's reach
      {96, -40, 0},      // dragged past the leading end
      {96, 500, 0.2},    // dragged past the trailing end
      {11, 5.5, 0.1},    // 11 wide: the distance is not divided
      {11, 6, 0.2},      //
      {8, 5.25, 0.05},   // narrower still
      {8, -3, 0},        //
      {10, 100, 0.2},    //
  };
  for (const Case& c : cases)
    EXPECT_NEAR(slider.valueAt(c.width, c.p), c.value, 1e-12) << c.width << " wide at " << c.p;
  EXPECT_NEAR(MiniSlider(-1, 3).valueAt(96, 48), 1, 1e-12);
}

TEST(MiniSlider, KnobStaysOnTheTrackForAnyStoredValue) {
  const MiniSlider slider(0, 0.2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> cases[] = {{0, 5},   {0.2, 91},  {0.1, 48}, {0.12, 56.6},
                                             {0.5, 91}, {-0.3, 5}, {nan, 5},  {inf, 5}};
  for (auto [value, centre] : cases) EXPECT_NEAR(slider.knobCentre(96, value), centre, 1e-9) << value;
  // A written value comes back to the same place.
  for (double p : {5.0, 17.5, 60.0, 91.0}) EXPECT_NEAR(slider.knobCentre(96, slider.valueAt(96, p)), p, 1e-9);
}

TEST(MiniSwitch, SpringsBetweenItsEnds) {
  MiniSwitch s(false);
  EXPECT_EQ(s.progress(0), 0);
  s.follow(true, 10);
  EXPECT_FALSE(s.isSettled(10.05));
  const double mid = s.progress(10.08);
  EXPECT_GT(mid, 0.05);
  EXPECT_LT(mid, 1.2);
  EXPECT_TRUE(s.isSettled(12));
  EXPECT_NEAR(s.progress(12), 1, 1e-6);
  s.follow(true, 13);  // unchanged: nothing moves
  EXPECT_TRUE(s.isSettled(13));
}

TEST(MiniSegmented, OptionsAreHitByTheirCapsulesAndTheChipSlides) {
  testApplication();
  MiniSegmented seg({"10s", "15s", "30s", "60s"});
  EXPECT_EQ(seg.size(), QSizeF(2 + 4 * 34 + 3 * 2 + 2, 24));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seg.optionAt(seg.box(i).center()), i);
  // Between two boxes, and at a box's rounded corner, no option.
  EXPECT_FALSE(seg.optionAt(QPointF(seg.box(0).right() + 1, 12)));
  EXPECT_FALSE(seg.optionAt(seg.box(1).topLeft() + QPointF(0.5, 0.5)));

  seg.follow(std::nullopt, 0);
  EXPECT_TRUE(seg.isSettled(0));
  seg.follow(1, 1);  // appears in place
  EXPECT_TRUE(seg.isSettled(1));
  seg.follow(3, 2);  // slides
  EXPECT_FALSE(seg.isSettled(2.05));
  EXPECT_TRUE(seg.isSettled(4));
}
