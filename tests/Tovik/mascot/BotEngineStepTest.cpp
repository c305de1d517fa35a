#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>
#include <limits>

#include "BotEngineFixture.h"

namespace {

using BotEngineStep = BotEngineFixture;
using Type = Particle::ParticleType;

const QString open = QStringLiteral("open");

TEST_F(BotEngineStep, BlinkPlaysItsTwoKeysAndReleasesTheLockInItsLastFrame) {
  const double dt = 1.0 / 128;  // 7.8125 ms, exact on the fake clock
  engine->blink();
  const uint64_t serial = engine->tweens.at(open).serial;
  engine->blink();  // locked: no restart
  EXPECT_EQ(engine->tweens.at(open).serial, serial);

  for (int i = 1; i <= 8; ++i) frame(dt);  // 62.5 ms
  EXPECT_EQ(engine->tweens.at(open).keyIndex, 0u);
  EXPECT_GT(engine->open, 0.06);
  frame(dt);  // 70.3 ms: the first key is over
  EXPECT_EQ(engine->tweens.at(open).keyIndex, 1u);
  EXPECT_NEAR(engine->open, 0.06, 1e-12);
  for (int i = 10; i <= 25; ++i) frame(dt);  // 195.3 ms: 125 ms into the second key
  EXPECT_TRUE(engine->locks.count(open));
  EXPECT_LT(engine->open, 1);
  frame(dt);  // 203.1 ms
  EXPECT_DOUBLE_EQ(engine->open, 1);
  EXPECT_FALSE(engine->tweens.count(open));
  EXPECT_FALSE(engine->locks.count(open));
  engine->blink();
  EXPECT_TRUE(engine->locks.count(open));
}

TEST_F(BotEngineStep, KeysWithoutPositiveDurationEndOnTheirFirstFrame) {
  for (double duration : {0.0, -50.0, std::numeric_limits<double>::quiet_NaN()}) {
    bool completed = false;
    engine->animate(QStringLiteral("hands"), {{0.4, duration, BotEase::linear}, {0.8, duration, BotEase::outBack}},
                    [&] { completed = true; });
    engine->update(0);  // no time has passed
    engine->update(0);
    EXPECT_DOUBLE_EQ(engine->hands, 0.8) << duration;
    EXPECT_TRUE(completed);
    EXPECT_FALSE(engine->locks.count(QStringLiteral("hands")));
  }
}

TEST_F(BotEngineStep, YawClosesTheSameShareOfItsGapAtEveryFrameRate) {
  for (int fps : {30, 60, 144}) {
    engine = makeEngine();
    engine->nextBlink = 1e9;
    engine->lookX = 1;  // target 0.62
    for (int i = 0; i < fps; ++i) frame(1.0 / fps);
    EXPECT_NEAR((0.62 - engine->yaw) / 0.62, 0.0025, 1e-9) << fps;
  }
}

TEST_F(BotEngineStep, ZeroDtSmoothsNothingButTweensFollowTheClock) {
  engine->lookX = 1;
  engine->animate(QStringLiteral("blush"), {{1, 100, BotEase::linear}});
  scheduler.advance(0.05);
  engine->update(0);
  EXPECT_EQ(engine->yaw, 0);
  EXPECT_NEAR(engine->blush, 0.5, 1e-9);
}

TEST(BotEngineDance, TempoFoldsIntoOneRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> cases{
      {104, 52}, {180, 45}, {50, 50}, {200, 50}, {60, 60}, {220, 55},
      // not a usable tempo: the default's pulse
      {0, 52}, {-90, 52}, {std::nan(""), 52}, {inf, 52}, {-inf, 52}};
  for (const auto& [bpm, pulses] : cases) EXPECT_DOUBLE_EQ(BotEngine::danceTempo(bpm), pulses) << bpm;
  for (double extreme : {1e-300, 5e-324, 1e300, std::numeric_limits<double>::max()}) {
    const double b = BotEngine::danceTempo(extreme);
    EXPECT_TRUE(b > 35 && b <= 70) << extreme;
  }
}

TEST_F(BotEngineStep, DancingCountsBeatsAndKeepsAnEmotesEyes) {
  engine->vibing = true;
  engine->bpm = std::nan("");
  frame();
  ASSERT_EQ(engine->particles.size(), 1u);  // the first dance's note comes at once
  EXPECT_EQ(engine->particles[0].type, Type::note);
  run(6);
  EXPECT_NEAR(engine->beatPhase, 52.0 * (6 + 1.0 / 60) / 60, 1e-6);
  EXPECT_EQ(engine->eyeOverride, EyeShape::happy);

  engine->triggerEmote(BotEmote::love, 1.8);
  run(1.7);
  EXPECT_EQ(engine->eyeOverride, EyeShape::heart);
  run(0.15);  // the emote ended; the dance's eyes are back within a frame
  EXPECT_EQ(engine->eyeOverride, EyeShape::happy);

  engine->vibing = false;
  frame();
  EXPECT_EQ(engine->beatPhase, 0);
}

TEST_F(BotEngineStep, SleepingLooksAheadWithoutBlinking) {
  engine->setState(BotState::sleeping);
  run(0.3);  // the state change's own blink ends
  engine->lookX = 1;
  engine->lookY = -1;
  int blinks = 0;
  double lastNextBlink = engine->nextBlink;
  int nextBlinkMoves = 0;
  bool snored = false;
  for (int i = 0; i < 60 * 12; ++i) {
    frame();
    if (engine->tweens.count(open)) ++blinks;
    snored = snored || std::any_of(engine->particles.begin(), engine->particles.end(),
                                   [](const Particle& p) { return p.type == Type::z; });
    if (engine->nextBlink != lastNextBlink) ++nextBlinkMoves, lastNextBlink = engine->nextBlink;
  }
  EXPECT_EQ(blinks, 0);
  EXPECT_GE(nextBlinkMoves, 2);
  EXPECT_NEAR(engine->yaw, 0, 1e-6);
  EXPECT_NEAR(engine->pitch, -0.14, 1e-6);
  EXPECT_TRUE(snored);
}

TEST_F(BotEngineStep, ParticlesAgeFromTheirBirthAndLeaveAtTheEndOfTheirLife) {
  engine->emitParticles(Type::z, 2);
  engine->emitParticles(Type::heart, 0);
  ASSERT_EQ(engine->particles.size(), 2u);
  const Particle first = engine->particles[0];
  const Particle second = engine->particles[1];
  EXPECT_EQ(first.age, 0);
  EXPECT_DOUBLE_EQ(second.age, -0.14);
  for (const Particle& p : {first, second}) {
    EXPECT_TRUE(p.x >= 0.1 && p.x <= 1.0);   // z's start to the right
    EXPECT_TRUE(p.vx >= 0.005 && p.vx <= 0.355);
    EXPECT_TRUE(p.y <= -0.7 && p.y >= -0.9);
    EXPECT_TRUE(p.life >= 1.3 && p.life <= 1.8);
  }

  const double dt = 1.0 / 64;
  double age = 0;
  while (!engine->particles.empty()) {
    frame(dt);
    age += dt;
    for (const Particle& p : engine->particles) EXPECT_LT(p.age, p.life);
    ASSERT_LT(age, 2.5);
  }
  EXPECT_GE(age, std::max(first.life, second.life + 0.14) - 1e-9);
}

TEST_F(BotEngineStep, TheSlotSpringsOpenAndNeverBelowClosed) {
  engine->slotHTarget = 0.42;
  run(0.6);
  EXPECT_NEAR(engine->slotH, 0.42, 0.05);
  engine->slotHTarget = 0;
  double lowest = 1;
  bool clamped = false;
  for (int i = 0; i < 60; ++i) {
    frame();
    lowest = std::min(lowest, engine->slotH);
    clamped = clamped || (engine->slotH == 0 && engine->slotHVel < 0);
  }
  EXPECT_GE(lowest, 0);
  EXPECT_TRUE(clamped);  // the spring swung past closed and was held there
}

TEST_F(BotEngineStep, AHopOverridesTheBounceUntilItEnds) {
  engine->setState(BotState::approval);
  double lowest = 0;
  for (int i = 0; i < 27; ++i) {  // the hop's 450 ms
    frame();
    lowest = std::min(lowest, engine->oy);
  }
  EXPECT_NEAR(lowest, -0.2, 0.01);  // the bounce alone never goes below -0.07
  run(0.1);
  EXPECT_FALSE(engine->locks.count(QStringLiteral("oy")));
  run(2);
  EXPECT_TRUE(engine->oy <= 0 && engine->oy >= -0.07);
}

// Calm: only the breath moves. Each disturbance below takes it away until
// it has played out; the breath alone never does. A blink alone only blinks.
TEST_F(BotEngineStep, OnlyABreathingPoseIsCalm) {
  const std::vector<std::pair<const char*, std::function<void(BotEngine&)>>> disturbances{
      {"blink", [](BotEngine& e) { e.blink(); }},
      {"emote", [](BotEngine& e) { e.triggerEmote(BotEmote::love, 1.8); }},
      {"look", [](BotEngine& e) { e.lookX = 1; }},
      {"music", [](BotEngine& e) { e.vibing = true; }},
      {"sparks", [](BotEngine& e) { e.emitParticles(Type::spark, 2); }},
      {"grown eyes", [](BotEngine& e) { e.tgEs = 1.08; }},
  };
  for (const auto& [name, disturb] : disturbances) {
    engine = makeEngine();
    engine->nextBlink = 1e9;
    run(3);
    EXPECT_TRUE(engine->isCalm()) << name;
    disturb(*engine);
    frame();
    EXPECT_FALSE(engine->isCalm()) << name;
    EXPECT_FALSE(engine->onlyDrifts()) << name;
    EXPECT_EQ(engine->onlyBlinks(), std::string_view(name) == "blink") << name;
  }
  engine = makeEngine();
  engine->nextBlink = 1e9;
  run(3);
  for (int i = 0; i < 240; ++i) {  // four seconds: more than a whole breath
    frame();
    ASSERT_TRUE(engine->isCalm()) << i;
  }
  engine->blink();
  run(0.5);  // the blink is over
  EXPECT_TRUE(engine->isCalm());
}

// Sleepy z's and sweat drops take calm away but only drift; any other
// particle beside them ends the drift, and the calm comes back once they have
// floated off.
TEST_F(BotEngineStep, SleepyZsAndSweatOnlyDrift) {
  engine->nextBlink = 1e9;
  run(3);
  engine->emitParticles(Type::z, 2);
  engine->emitParticles(Type::sweat, 1);
  frame();
  EXPECT_FALSE(engine->isCalm());
  EXPECT_TRUE(engine->onlyDrifts());
  engine->emitParticles(Type::heart, 1);
  frame();
  EXPECT_FALSE(engine->onlyDrifts());
  run(2.5);
  EXPECT_TRUE(engine->isCalm());
  EXPECT_TRUE(engine->onlyDrifts());
}

}  // namespace
