// The greeting's script as numbers: the pose at the script's turning points,
// the shrink into the resting island after a cut, and the particles' generator.

#include <gtest/gtest.h>

#include <cmath>

#include "GreetingScript.h"

using namespace Greeting;

// Samples the uncut script at its turning points. The size starts at 3, passes 58 on the way up
// and comes back to exactly 58, so a change of easing that loses the overshoot fails at 0.3 s even
// if the settled pose stays right.
TEST(GreetingScript, TheRobotDropsInGrowsWithAnOvershootAndSettles) {
  const Pose first = greetPose(0);
  EXPECT_NEAR(first.bodySize, 3, 1e-9);
  EXPECT_DOUBLE_EQ(first.centerY, 16);
  EXPECT_DOUBLE_EQ(first.cardAlpha, 0);
  EXPECT_DOUBLE_EQ(greetPose(0.17).cardAlpha, 0);  // no card before 0.18 s
  EXPECT_DOUBLE_EQ(greetPose(0.45).cardAlpha, 1);
  EXPECT_GT(greetPose(0.3).bodySize, 58);  // the overshoot
  const Pose settled = greetPose(4);
  EXPECT_DOUBLE_EQ(settled.bodySize, 58);
  EXPECT_DOUBLE_EQ(settled.centerX, 260);
  EXPECT_DOUBLE_EQ(settled.centerY, 90);
  EXPECT_DOUBLE_EQ(settled.rotation, 0);
  EXPECT_DOUBLE_EQ(settled.eyeOpen, 1);
  EXPECT_DOUBLE_EQ(settled.leftHand, 0);
  EXPECT_DOUBLE_EQ(settled.rightHand, 0);
  EXPECT_EQ(settled.eyeMode, 0);
}

TEST(GreetingScript, EyesGazeAndHandsFollowTheScript) {
  struct Case {
    double t;
    uint8_t eyeMode;
    double lookX, lookY;
    // Read from the sign of waveTime: zero or more means a wave is running, negative means none.
    bool waving;
  };
  const Case cases[] = {
      {0.7, 1, 0, 0, false},      {1.0, 0, 0, -0.2, false},   {1.3, 0, 0, 0, false},
      {2.0, 0, 0.55, -0.45, true}, {2.5, 2, -0.3, 0.6, true},  {2.7, 0, -0.3, 0.6, false},
      {3.0, 2, -0.3, 0.6, false}, {3.6, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const Pose p = greetPose(c.t);
    EXPECT_EQ(p.eyeMode, c.eyeMode) << c.t;
    EXPECT_NEAR(p.lookX, c.lookX, 1e-9) << c.t;
    EXPECT_NEAR(p.lookY, c.lookY, 1e-9) << c.t;
    EXPECT_EQ(p.waveTime >= 0, c.waving) << c.t;
  }
  // The crouch peaks halfway, squashing the body and moving the eyes down.
  const Pose crouch = greetPose(1.385);
  // At the full crouch the body is wider and shorter than at rest, hence one scale above 1 and the
  // other below.
  EXPECT_NEAR(crouch.crouch, 1, 1e-9);
  EXPECT_GT(crouch.scaleX, 1);
  EXPECT_LT(crouch.scaleY, 1);
  // Both blinks nearly close the eyes at their middle.
  EXPECT_NEAR(greetPose(2.01).eyeOpen, 0.06, 1e-9);
  EXPECT_NEAR(greetPose(3.86).eyeOpen, 0.06, 1e-9);
  // The hands are out while waving and gone after the nod.
  EXPECT_NEAR(greetPose(2.0).leftHand, 1, 1e-9);
  EXPECT_NEAR(greetPose(2.0).rightHand, 1, 1e-9);
  EXPECT_DOUBLE_EQ(greetPose(2.85).leftHand, 0);
}

// Passing never as the cut time keeps pose() on the plain script, and times beyond scriptEnd must
// give the same pose as scriptEnd itself.
TEST(GreetingScript, ThePoseStandsStillFromTheScriptsEnd) {
  const Pose end = pose(scriptEnd, never, 184, 32);
  for (double t : {14.6, 20.0, 3600.0}) {
    const Pose p = pose(t, never, 184, 32);
    EXPECT_DOUBLE_EQ(p.bodySize, end.bodySize);
    EXPECT_DOUBLE_EQ(p.centerY, end.centerY);
    EXPECT_DOUBLE_EQ(p.eyeOpen, end.eyeOpen);
  }
  // The last change is the second blink, over by 3.92 s.
  const Pose late = greetPose(3.93);
  EXPECT_DOUBLE_EQ(late.eyeOpen, 1);
  EXPECT_DOUBLE_EQ(late.lookX, 0);
}

TEST(GreetingScript, ACutShrinksTheRobotIntoTheRestingIslandsLeftEnd) {
  const double tc = 2.0, nw = 184, nh = 32;
  const Pose before = pose(1.99, tc, nw, nh);
  // A cut leaves the time before it untouched, and the shrink begins from the size the script had
  // reached, so the robot does not jump at tc.
  EXPECT_DOUBLE_EQ(before.bodySize, greetPose(1.99).bodySize);
  const Pose atCut = pose(tc, tc, nw, nh);
  EXPECT_DOUBLE_EQ(atCut.bodySize, greetPose(tc).bodySize);

  const Pose card = pose(tc + 0.1, tc, nw, nh);
  EXPECT_GT(card.cardAlpha, 0);
  // The parts go at different moments, all before the shrink ends: the hands are gone by 0.151 s
  // after the cut, the card by 0.181 s and the particles by 0.201 s.
  EXPECT_DOUBLE_EQ(pose(tc + 0.181, tc, nw, nh).cardAlpha, 0);
  EXPECT_DOUBLE_EQ(pose(tc + 0.201, tc, nw, nh).particleFade, 0);
  EXPECT_DOUBLE_EQ(pose(tc + 0.151, tc, nw, nh).leftHand, 0);

  // Two island sizes show that the resting place follows w and h while the body size does not. For
  // 184 x 32 the centre is 260 - 138 + 22 = 144 across and 16 down; for 200 x 38 it is 136 and 19.
  for (auto [w, h] : {std::pair{184.0, 32.0}, std::pair{200.0, 38.0}}) {
    const Pose done = pose(tc + cutDuration, tc, w, h);
    EXPECT_DOUBLE_EQ(done.bodySize, 17);
    EXPECT_DOUBLE_EQ(done.centerX, 260 - (w + 92) / 2 + 22);
    EXPECT_DOUBLE_EQ(done.centerY, h / 2);
    EXPECT_NEAR(done.rotation, 0, 1e-12);
    EXPECT_DOUBLE_EQ(done.scaleX, 1);
    EXPECT_DOUBLE_EQ(done.scaleY, 1);
    EXPECT_DOUBLE_EQ(done.lookX, 0);
    EXPECT_EQ(done.eyeMode, 0);
    EXPECT_DOUBLE_EQ(done.eyeOpen, 1);
  }
}

TEST(GreetingScript, TheParticlesComeFromTheSeededGenerator) {
  ParticleRandom random;
  // state 7 -> 7 * 1103515245 + 12345 mod 2^31, and on.
  const double expected[] = {1282168116.0 / 2147483647, 642666333.0 / 2147483647};
  // Each next() advances the state, so these two calls must stay in this order.
  EXPECT_DOUBLE_EQ(random.next(), expected[0]);
  EXPECT_DOUBLE_EQ(random.next(), expected[1]);

  const Particles& particles = greetParticles();
  ASSERT_EQ(particles.rings.size(), 5u);
  ASSERT_EQ(particles.streaks.size(), 16u);
  EXPECT_DOUBLE_EQ(particles.rings[0].t0, 0.1);
  EXPECT_DOUBLE_EQ(particles.rings[4].t0, 0.6);
  for (const Ring& ring : particles.rings) {
    ASSERT_EQ(ring.dots.size(), 170u);
    for (const RingDot& d : ring.dots) {
      EXPECT_TRUE(d.s >= 0.7 && d.s <= 1.6);
      EXPECT_TRUE(d.al >= 0.45 && d.al <= 1.0);
      // The offset is (r - 0.5) * 0.22 with r from 0 to 1, so it reaches at most 0.11 either way.
      EXPECT_TRUE(std::abs(d.j) <= 0.11);
    }
  }
  // The first dot's angle takes the first draw and its offset the second: about 0.5971 gives an
  // angle of 3.751, and about 0.2993 gives an offset of -0.0442. An extra or reordered draw while
  // the rings are built would shift the values after it.
  EXPECT_DOUBLE_EQ(particles.rings[0].dots[0].a, 2 * M_PI * expected[0]);
  EXPECT_DOUBLE_EQ(particles.rings[0].dots[0].j, (expected[1] - 0.5) * 0.22);
  EXPECT_EQ(particles.streaks[0].col, "#3B9EFF");
  EXPECT_EQ(particles.streaks[5].col, "#3B9EFF");
  EXPECT_EQ(particles.streaks[7].col, "#FF5A4E");
  EXPECT_EQ(&particles, &greetParticles());  // built once
}
