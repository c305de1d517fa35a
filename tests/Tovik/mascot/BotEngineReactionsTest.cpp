/*
 * Plays the mascot's reactions on the fake clock: state changes, clicks, the greeting, emotes, the
 * finishing roll and the gulp. A reaction changes some fields at once and leaves later steps to
 * the scheduler, while tweens advance in update(). Tests of timed steps alone therefore just
 * advance the scheduler, and those that read animated values use run(). Sounds and notifications
 * are collected by the fixture in `played` and `posted`, which are cleared wherever earlier
 * entries would blur the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "BotEngineFixture.h"

namespace {

using BotEngineReactions = BotEngineFixture;
using Type = Particle::ParticleType;

const QString open = QStringLiteral("open");

// Tells one blink from another: a new tween gets another serial, and 0 means that no blink is
// running.
uint64_t blinkSerial(const BotEngine& e) { return e.tweens.count(open) ? e.tweens.at(open).serial : 0; }

TEST_F(BotEngineReactions, SetStateIgnoresTheSameStateUnlessForced) {
  // Puts the engine's own blinks out of reach, so a blink seen here was started by setState().
  engine->nextBlink = 1e9;
  engine->setState(BotState::working);
  const uint64_t firstBlink = blinkSerial(*engine);
  ASSERT_NE(firstBlink, 0u);
  EXPECT_EQ(engine->tint, 0.72);
  const int token = engine->badgeToken;

  engine->setState(BotState::working);  // no blink, no badge work
  EXPECT_EQ(blinkSerial(*engine), firstBlink);
  EXPECT_EQ(engine->badgeToken, token);

  // Long enough for the first blink to end, so a serial found after the forced call must belong to
  // a new one.
  run(0.3);
  engine->setState(BotState::working, true);  // forcing another state onto itself blinks again
  EXPECT_NE(blinkSerial(*engine), 0u);
  EXPECT_EQ(engine->badgeToken, token);  // same badge, same colour: not re-animated

  engine->setState(BotState::idle);
  run(0.3);
  engine->setState(BotState::idle, true);  // a forced idle on idle reapplies without blinking
  EXPECT_EQ(blinkSerial(*engine), 0u);
  EXPECT_EQ(engine->tint, 0);
  const QColor idle = BotStates::cfg(BotState::idle).color;
  EXPECT_NEAR(engine->colT[2], idle.blueF(), 1e-6);
}

// A change of badge first shrinks the old one for 0.1 s and then pops in the new one. Requests
// that arrive during the shrink must not each bring their own pop-in.
TEST_F(BotEngineReactions, OnlyTheLastBadgeRequestWithinItsShrinkPopsIn) {
  const double start = scheduler.now();
  engine->setState(BotState::working);
  run(0.03);
  engine->setState(BotState::idle);
  run(0.03);
  engine->setState(BotState::working);

  std::set<uint64_t> popIns;
  bool everShownEarly = false;
  // Finer steps than usual, so that a short-lived pop-in is not missed between two frames.
  const double dt = 1.0 / 120;
  while (scheduler.now() < start + 0.8) {
    frame(dt);
    // run(0.03) takes two whole frames of 1/60, so the last request comes at about 0.067 s and its
    // shrink ends at about 0.167 s. The limit of 0.16 s lies just before that.
    if (scheduler.now() < start + 0.06 + 0.1 - 1e-9 && engine->badge) everShownEarly = true;
    // A first target of 1 marks a pop-in, as opposed to the shrink. Serials are gathered in a set,
    // so one tween seen over many frames counts once.
    if (auto it = engine->tweens.find(QStringLiteral("badgeS"));
        it != engine->tweens.end() && it->second.keys.front().target == 1)
      popIns.insert(it->second.serial);
  }
  EXPECT_FALSE(everShownEarly);
  EXPECT_EQ(popIns.size(), 1u);
  ASSERT_TRUE(engine->badge);
  EXPECT_EQ(engine->badge->kind, BadgeType::Kind::dots);
  EXPECT_NEAR(engine->badgeS, 1, 1e-9);

  // Same kind, other colour: the key changes, so the badge pops in again.
  const int token = engine->badgeToken;
  engine->setState(BotState::thinking);
  EXPECT_EQ(engine->badgeToken, token + 1);
  // The new colour can be read only after the shrink, when the badge is swapped.
  run(0.5);
  EXPECT_EQ(engine->badge->color, BotStates::cfg(BotState::thinking).color);
}

struct ClickCase {
  const char* name;
  std::vector<double> clicks;  // seconds after the first
  QStringList posted;
  QStringList played;
  // Left empty where the test makes no claim about the eyes.
  std::optional<EyeShape> eyes;  // right after the last click
};

TEST_F(BotEngineReactions, ClicksPetSlapAndDizzyWithinTheirWindow) {
  const QString petted = NotificationName::tovikPetted, dizzy = NotificationName::botDizzy;
  // A second click 1.5 s after the first is a slap, but one after 1.8 s pets again, so the window
  // closes in between. The third click within it makes the mascot dizzy and clears the record,
  // which is why the fourth click at 0.6 s pets.
  const std::vector<ClickCase> cases{
      {"pet", {0}, {petted}, {"new-love"}, EyeShape::happy},
      {"slap", {0, 1.5}, {petted}, {"new-love", "new-slap", "new-annoyed"}, EyeShape::line},
      {"pet again", {0, 1.8}, {petted, petted}, {"new-love", "new-love"}, EyeShape::happy},
      {"dizzy", {0, 0.5, 1.0}, {petted, dizzy}, {"new-love", "new-slap", "new-annoyed", "new-slap"}, {}},
      {"window restarts after dizzy", {0, 0.2, 0.4, 0.6}, {petted, dizzy, petted},
       {"new-love", "new-slap", "new-annoyed", "new-slap", "new-love"}, EyeShape::happy},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine = makeEngine();
    posted.clear();
    played.clear();
    double at = 0;
    for (double click : c.clicks) {
      // Click times count from the first click, so the clock moves by the difference: 0, 0.5, 1.0
      // advances by 0, 0.5 and 0.5.
      scheduler.advance(click - at);
      at = click;
      engine->slap();
    }
    if (c.eyes) {
      EXPECT_EQ(engine->eyeOverride, c.eyes);
    }
    // The annoyed sound comes a moment after its slap, so the lists are compared only once it has
    // had time to play. The eyes are read before this wait because they change back.
    scheduler.advance(1);
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(played, c.played);
  }
}

TEST_F(BotEngineReactions, ClicksWhileDizzyOrDancingNeverPet) {
  engine->setState(BotState::dizzy);
  engine->slap();
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_TRUE(played.isEmpty());
  EXPECT_TRUE(engine->slapTimes.empty());

  engine->setState(BotState::idle);
  // Without this click the record would be empty anyway, and the check below could not show that a
  // click while dancing clears it.
  engine->slap();  // one click on record
  posted.clear();
  played.clear();
  engine->vibing = true;
  // Leaves only the three particles of the next click to be counted.
  engine->particles.clear();
  engine->slap();
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_EQ(played, QStringList{"new-pop"});
  EXPECT_TRUE(engine->slapTimes.empty());
  EXPECT_EQ(engine->particles.size(), 3u);
  EXPECT_TRUE(engine->locks.count(QStringLiteral("tilt")));
}

// The same timeline is run with and without an interruption at 1.0 s, so the checks for missing
// steps are matched by a run in which those steps do happen.
TEST_F(BotEngineReactions, AnInterruptedGreetingTakesNoLaterStep) {
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt);
    engine = makeEngine();
    engine->nextBlink = 1e9;
    played.clear();
    const double start = scheduler.now();
    engine->greet();
    run(0.6);
    EXPECT_NEAR(engine->hands, 1, 1e-9);
    EXPECT_NE(blinkSerial(*engine), 0u);  // the blink at 0.55 s
    run(0.4);
    if (interrupt) engine->interruptGreet();
    run(0.17);
    if (interrupt) {
      EXPECT_EQ(engine->hands, 0);
    }
    // A blink's tween is gone soon after it starts, so it is looked for in each frame and not just
    // at the end.
    bool blinkedLate = false;
    while (scheduler.now() < start + 2.02) {
      frame();
      blinkedLate = blinkedLate || blinkSerial(*engine) != 0;
    }
    EXPECT_EQ(blinkedLate, !interrupt);  // the blink at 1.5 s
    EXPECT_EQ(engine->hands, 0);
    // The loop stops at most one frame after 2.02 s, still before the eyes are released at 2.05 s.
    EXPECT_EQ(engine->eyeOverride.has_value(), !interrupt);  // happy again from 1.75 s to 2.05 s
    EXPECT_EQ(played, QStringList{"new-greet"});
  }
}

TEST_F(BotEngineReactions, EmotesShowTheirEyesForTheirTime) {
  struct Case {
    BotEmote emote;
    double duration;
    EyeShape eyes;
    double shownFor;
    QStringList sounds;
  };
  // The annoyed eyes last 0.8 s even when 5 s are asked for; the other emotes here keep theirs for
  // the duration given.
  const std::vector<Case> cases{
      {BotEmote::annoyed, 5, EyeShape::line, 0.8, {"new-annoyed"}},
      {BotEmote::love, 1.8, EyeShape::heart, 1.8, {}},
      {BotEmote::surprised, 1.8, EyeShape::dot, 1.8, {}},
      {BotEmote::proud, 1.8, EyeShape::star, 1.8, {}},
      {BotEmote::wink, 1.8, EyeShape::wink, 1.8, {}},
      {BotEmote::happy, 1.8, EyeShape::happy, 1.8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.emote));
    engine = makeEngine();
    played.clear();
    engine->triggerEmote(c.emote, c.duration, true);
    // The eyes are read 0.05 s before and 0.05 s after the expected end, which fixes the time to
    // within a tenth of a second.
    run(c.shownFor - 0.05);
    EXPECT_EQ(engine->eyeOverride, c.eyes);
    run(0.1);
    EXPECT_FALSE(engine->eyeOverride);
    EXPECT_EQ(played, c.sounds);
  }
}

TEST_F(BotEngineReactions, EmoteHoldsLastTheirDurationAndShortOnesStillEnd) {
  engine->nextBlink = 1e9;
  engine->triggerEmote(BotEmote::love, 1.8);
  // At 1.4 s the blush is still held and locked. By 1.9 s, just past the duration, the lock is
  // gone and the value is back at 0.
  run(1.4);
  EXPECT_NEAR(engine->blush, 1, 1e-9);
  EXPECT_TRUE(engine->locks.count(QStringLiteral("blush")));
  run(0.5);
  EXPECT_FALSE(engine->locks.count(QStringLiteral("blush")));
  EXPECT_NEAR(engine->blush, 0, 1e-9);

  for (BotEmote emote : {BotEmote::love, BotEmote::proud, BotEmote::wink}) {
    // 0.1 s is very short for an emote's movement, yet its locks must still be released, or the
    // properties would stay held afterwards.
    engine->triggerEmote(emote, 0.1);
    run(1);
    EXPECT_TRUE(engine->locks.empty()) << static_cast<int>(emote);
    EXPECT_NEAR(engine->blush, 0, 1e-9);
    EXPECT_NEAR(engine->tilt, 0, 1e-3);
  }
}

TEST_F(BotEngineReactions, YawnClosesTheEyesHalfway) {
  engine->triggerEmote(BotEmote::yawn, 1.8);
  // The change from tired to closed eyes falls between 0.65 s and 0.75 s, and by 1.85 s the
  // override has ended.
  run(0.65);
  EXPECT_EQ(engine->eyeOverride, EyeShape::tired);
  run(0.1);
  EXPECT_EQ(engine->eyeOverride, EyeShape::closed);
  EXPECT_EQ(std::count_if(engine->particles.begin(), engine->particles.end(),
                          [](const Particle& p) { return p.type == Type::z; }),
            2);
  run(1.1);
  EXPECT_FALSE(engine->eyeOverride);
}

TEST_F(BotEngineReactions, FinishedRollsOnceAndSparks) {
  engine->setState(BotState::finished);
  // At 0.45 s the roll is under way and no spark has flown; the five sparks come within the next
  // tenth of a second.
  run(0.45);
  EXPECT_GT(engine->roll, 0);
  EXPECT_TRUE(engine->particles.empty());
  run(0.1);
  EXPECT_EQ(engine->particles.size(), 5u);
  run(0.5);
  EXPECT_EQ(engine->roll, 0);  // reset once the turn completed
  EXPECT_FALSE(engine->locks.count(QStringLiteral("roll")));
}

TEST_F(BotEngineReactions, GulpOpensTheSlotThenChews) {
  engine->gulp();
  // The target changes within the call itself. By 0.5 s it is back to 0 and chewing has begun, and
  // by 1.3 s chewing is over.
  EXPECT_EQ(engine->slotHTarget, 0.42);
  run(0.5);
  EXPECT_EQ(engine->slotHTarget, 0);
  EXPECT_TRUE(engine->isChewing);
  run(0.8);
  EXPECT_FALSE(engine->isChewing);
}

// Steps still waiting in the scheduler outlive the engine they were made for, so they must do
// nothing once it is gone.
TEST_F(BotEngineReactions, AReleasedEngineTakesNoPendingStep) {
  engine->greet();
  engine->gulp();
  engine->setState(BotState::finished);
  engine->triggerEmote(BotEmote::yawn, 1.8);
  engine->triggerEmote(BotEmote::annoyed, 1.8);
  engine->slap();
  engine->slap();  // the annoyed sound follows
  // Drops the sounds made by the calls above, so a sound found at the end can only come from a
  // step that ran after the release.
  played.clear();
  // Makes sure that steps really are waiting; otherwise the test would pass without checking
  // anything.
  ASSERT_GT(scheduler.pendingCount(), 5);
  engine.reset();
  scheduler.advance(5);
  EXPECT_EQ(scheduler.pendingCount(), 0);
  EXPECT_TRUE(played.isEmpty());
}

}  // namespace
