// The island mascot's host: which state shows, what each frame tells the
// engine, the morph rules of page and mode changes, the frame step, and the
// mascot notifications with good and bad objects.

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <utility>

#include "BotCanvasView.h"
#include "BotEngineFixture.h"
#include "NotificationName.h"
#include "QtTestSupport.h"

namespace {

// Puts a BotCanvasView on top of the engine fixture's scheduler, services and notification centre.
// The view is built last in SetUp because it takes those services. Tests steer it in two ways,
// through the inputs of each frame and through posted notifications, and read the outcome from its
// engine.
class BotCanvasViewTest : public BotEngineFixture {
 protected:
  void SetUp() override {
    testApplication();
    BotEngineFixture::SetUp();
    view = std::make_unique<BotCanvasView>(40, services(), center);
  }

  void frames(const BotHostInputs& in, double seconds, double dt = 1.0 / 60) {
    // The tiny margin keeps rounding in the summed steps from adding a frame: 0.1 s at 1/60 is six
    // frames. A span that is no multiple of the step is rounded up, so 0.02 s runs two.
    const double end = scheduler.now() + seconds - 1e-9;
    while (scheduler.now() < end) {
      scheduler.advance(dt);
      view->frame(in);
    }
  }
  BotEngine& engine() { return view->engine(); }

  std::unique_ptr<BotCanvasView> view;
};

TEST(BotHostRulesTest, DisplayedStatePrecedence) {
  struct Case {
    std::optional<BotState> codex, override, focus;
    BotState expected;
  };
  // Each row adds a stronger source while the weaker ones stay set, giving the order codexState,
  // stateOverride, focusState, then idle.
  const std::vector<Case> cases{
      {{}, {}, {}, BotState::idle},
      {{}, {}, BotState::working, BotState::working},
      {{}, BotState::dizzy, BotState::working, BotState::dizzy},
      {BotState::approval, BotState::dizzy, BotState::working, BotState::approval},
  };
  for (const Case& c : cases) {
    BotHostInputs in;
    in.codexState = c.codex;
    in.stateOverride = c.override;
    in.focusState = c.focus;
    EXPECT_EQ(BotHostRules::displayedState(in), c.expected);
  }
}

// The step is the time since the last frame, held between 0 and 0.05 s. A gap of 0.2 s therefore
// counts as 0.05, and a clock that went back counts as 0.
TEST(BotHostRulesTest, FrameStepIsCappedAtAFiftieth) {
  EXPECT_DOUBLE_EQ(BotHostRules::frameStep(10.016, 10), 0.016);
  EXPECT_DOUBLE_EQ(BotHostRules::frameStep(10.2, 10), 0.05);
  EXPECT_DOUBLE_EQ(BotHostRules::frameStep(5000, 0), 0.05);  // the first frame
  EXPECT_DOUBLE_EQ(BotHostRules::frameStep(9, 10), 0);       // never backwards
}

TEST(BotHostRulesTest, BodyColourOnlyFromAReadableIntegrationColour) {
  BotHostInputs in;
  in.integrationColor = QStringLiteral("#F5F6F8");
  ASSERT_TRUE(BotHostRules::bodyColor(in));
  // QColor::name() writes its hex digits in lower case, hence the different spelling from the
  // input.
  EXPECT_EQ(BotHostRules::bodyColor(in)->name(), QStringLiteral("#f5f6f8"));
  in.integrationColor = QStringLiteral("not a colour");
  EXPECT_FALSE(BotHostRules::bodyColor(in));
  in.integrationColor = QStringLiteral("#F5F6F8");
  // The colour is readable again at this point, so the missing body colour can only come from the
  // codexState.
  in.codexState = BotState::working;
  EXPECT_FALSE(BotHostRules::bodyColor(in)) << "the lead state shows the plain body";
}

TEST_F(BotCanvasViewTest, StateChangesReachTheEngine) {
  BotHostInputs in;
  frames(in, 0.1);
  EXPECT_EQ(engine().state, BotState::idle);
  // The inputs pile up: focusState stays set under the override, and both stay set under the
  // codexState, so each step shows the stronger one winning in the running view.
  in.focusState = BotState::working;
  frames(in, 0.1);
  EXPECT_EQ(engine().state, BotState::working);
  in.stateOverride = BotState::dizzy;
  frames(in, 0.1);
  EXPECT_EQ(engine().state, BotState::dizzy);
  in.codexState = BotState::approval;
  frames(in, 0.1);
  EXPECT_EQ(engine().state, BotState::approval);
  EXPECT_EQ(engine().tint, 0) << "no state tint under the lead state";
}

TEST_F(BotCanvasViewTest, ReshownMascotTakesTheCurrentState) {
  BotHostInputs in;
  in.focusState = BotState::working;
  frames(in, 0.1);
  view->disappear();
  // The focus state is the same before and after the view disappears. A view that passed on only
  // changed inputs would leave this stale state in place.
  engine().state = BotState::sleeping;  // stale
  frames(in, 0.05);
  EXPECT_EQ(engine().state, BotState::working);
}

TEST_F(BotCanvasViewTest, TeamPageKeepsTheMascotPlain) {
  BotHostInputs in;
  in.musicPlaying = true;
  in.focusMode = true;
  in.raining = true;
  in.worried = true;
  frames(in, 0.1);
  EXPECT_TRUE(engine().vibing);
  EXPECT_TRUE(engine().wantsSleepMask);
  EXPECT_TRUE(engine().wantsUmbrella);

  in.expanded = true;
  in.teamPage = true;
  // The inputs for music, focus, rain and worry are all still on. The wants drop at once, but
  // headphones and umbrella are eased amounts, so two seconds are given for them to fall below
  // 0.05. The eye is pill, where worry would otherwise give wide.
  frames(in, 2);
  EXPECT_FALSE(engine().vibing);
  EXPECT_FALSE(engine().wantsSleepMask);
  EXPECT_FALSE(engine().wantsUmbrella);
  EXPECT_EQ(engine().moodEye, EyeShape::pill);
  EXPECT_LT(engine().headphones, 0.05);
  EXPECT_LT(engine().umbrella, 0.05);
}

TEST_F(BotCanvasViewTest, MusicDanceStopsForOverrideAndDrag) {
  BotHostInputs in;
  in.musicPlaying = true;
  frames(in, 2);
  EXPECT_TRUE(engine().vibing);
  EXPECT_GT(engine().headphones, 0.9);
  EXPECT_EQ(engine().moodEye, std::nullopt) << "the dance's own eyes show";
  BotHostInputs dragged = in;
  dragged.isDraggingBot = true;
  frames(dragged, 0.05);
  EXPECT_FALSE(engine().vibing);
  // Starts from the undragged inputs, but no plain frame runs in between, so here the override has
  // to keep the dance from starting again. It asks for idle, which would show anyway: having an
  // override is what counts, not which state it names.
  BotHostInputs forced = in;
  forced.stateOverride = BotState::idle;
  frames(forced, 0.05);
  EXPECT_FALSE(engine().vibing);
}

TEST_F(BotCanvasViewTest, MoodEyeOrder) {
  struct Case {
    bool worried, stressed, tired;
    std::optional<EyeShape> eye;
  };
  // Worry comes first with wide eyes; stress and tiredness both give the tired eye. The rows share
  // one view, so the last one also shows that the eye is cleared again. The engine's stressed flag
  // is set by worry as well as by stress.
  for (const Case& c : std::vector<Case>{{true, true, true, EyeShape::wide},
                                         {false, true, false, EyeShape::tired},
                                         {false, false, true, EyeShape::tired},
                                         {false, false, false, std::nullopt}}) {
    BotHostInputs in;
    in.worried = c.worried;
    in.stressed = c.stressed;
    in.moodTired = c.tired;
    frames(in, 0.02);
    EXPECT_EQ(engine().moodEye, c.eye);
    EXPECT_EQ(engine().stressed, c.worried || c.stressed);
  }
}

TEST_F(BotCanvasViewTest, MorphResetsOnLeavingAndReturnsBetweenPages) {
  BotHostInputs in;
  in.expanded = true;
  in.page = 3;
  frames(in, 0.05);
  center.post(NotificationName::botMorphTo, 1.0);
  // A morph to 1 takes 550 ms, so 0.6 s is enough to finish it.
  frames(in, 0.6);
  ASSERT_GT(engine().morph, 0.99);

  BotHostInputs uploading = in;
  uploading.page = 4;
  uploading.uploadingPage = true;
  frames(uploading, 0.3);
  EXPECT_GT(engine().morph, 0.99) << "the upload page keeps the drop shape";

  // Going on from the upload page to another one starts the way back to 0. After 300 of its 550 ms
  // the morph is somewhere in the middle, and after 600 ms it is done.
  in.page = 5;
  frames(in, 0.3);
  EXPECT_GT(engine().morph, 0.2);
  EXPECT_LT(engine().morph, 0.8);
  frames(in, 0.3);
  EXPECT_LT(engine().morph, 0.01) << "back within 550 ms";

  // Leaves a morph under way, 200 of 550 ms in, for the collapse to cut off.
  center.post(NotificationName::botMorphTo, 1.0);
  frames(in, 0.2);
  ASSERT_GT(engine().morph, 0.1);
  BotHostInputs collapsed = in;
  collapsed.expanded = false;
  frames(collapsed, 1.0 / 60);
  // Collapsing does not ease: one frame brings the morph to exactly 0. The tween and the lock must
  // go with it, or the interrupted morph could carry on from there.
  EXPECT_EQ(engine().morph, 0);
  EXPECT_EQ(engine().tweens.count(QStringLiteral("morph")), 0u);
  EXPECT_EQ(engine().locks.count(QStringLiteral("morph")), 0u);
}

TEST_F(BotCanvasViewTest, MorphToTakes550Or650Milliseconds) {
  // Any target above 0 in this table takes 550 ms and a notified return to 0 takes 650, unlike the
  // 550 ms return on a page change. The targets are posted one after another with no frame
  // between, so a single key also shows that each new morph replaces the last.
  for (const auto& [target, duration] : std::vector<std::pair<double, double>>{{1, 550}, {0.6, 550}, {0, 650}}) {
    center.post(NotificationName::botMorphTo, target);
    const Tween& tween = engine().tweens.at(QStringLiteral("morph"));
    ASSERT_EQ(tween.keys.size(), 1u);
    EXPECT_EQ(tween.keys[0].duration, duration);
    EXPECT_EQ(tween.keys[0].target, target);
  }
}

TEST_F(BotCanvasViewTest, SlotFollowsTheFileDragOnlyWhileMorphed) {
  BotHostInputs in;
  in.expanded = true;
  in.fileDragOver = true;
  engine().morph = 0.5;
  frames(in, 1.0 / 60);
  EXPECT_EQ(engine().slotHTarget, 0.2);
  // Opens the slot by hand, so that finding 0 after a single frame proves a reset and not a slow
  // closing. The file is still held over the mascot; only the morph, down from 0.5 to 0.04, has
  // changed.
  engine().slotH = 0.15;
  engine().morph = 0.04;
  frames(in, 1.0 / 60);
  EXPECT_EQ(engine().slotHTarget, 0);
  EXPECT_EQ(engine().slotH, 0);
  EXPECT_EQ(engine().slotHVel, 0);
}

TEST_F(BotCanvasViewTest, SlowFrameAdvancesTheEngineByAtMostAFiftieth) {
  BotHostInputs in;
  frames(in, 0.1);
  // The particle serves as a clock for the engine. It starts at age 0.1, and though 0.2 s pass
  // before the next frame it may age by only 0.05, to 0.15.
  engine().particles = {Particle{Particle::ParticleType::heart, 0, 0, 0, 0, 0.1, 10, 0, 0.2}};
  scheduler.advance(0.2);
  view->frame(in);
  ASSERT_FALSE(engine().particles.empty());
  EXPECT_NEAR(engine().particles.front().age, 0.15, 1e-9);
}

TEST_F(BotCanvasViewTest, NotificationsWithTheWrongObjectChangeNothing) {
  BotHostInputs in;
  frames(in, 0.1);
  // Clears what the first frames may have left behind, so that anything found below must come from
  // the notifications.
  engine().tweens.clear();
  engine().locks.clear();
  engine().eyeOverride.reset();
  // QVariant would convert the string "1" and true to a number, so the receiver has to look at the
  // stored type and not at whether it converts. NaN and infinity do have the right type and must
  // be turned down by value.
  const QVariant wrong[] = {QVariant(),     QVariant(QStringLiteral("1")), QVariant(true), QVariant(QPointF(1, 1)),
                            QVariant(qQNaN()), QVariant(qInf())};
  for (const QVariant& object : wrong) {
    center.post(NotificationName::triggerEmote, object);
    center.post(NotificationName::botSetTgEs, object);
    center.post(NotificationName::botMorphTo, object);
  }
  // These four take no object, so for them even a plain number is a wrong one.
  for (const QString& name : {NotificationName::triggerSlap, NotificationName::botBlink, NotificationName::botGulp,
                              NotificationName::botGreet})
    center.post(name, QVariant(2.0));
  EXPECT_TRUE(engine().tweens.empty());
  EXPECT_FALSE(engine().eyeOverride);
  EXPECT_EQ(engine().tgEs, 1);
  EXPECT_TRUE(engine().slapTimes.empty());
  EXPECT_EQ(engine().slotHTarget, 0);
  EXPECT_EQ(engine().greetToken, 0);
}

TEST_F(BotCanvasViewTest, NotificationsReachTheEngine) {
  BotHostInputs in;
  frames(in, 0.1);
  // No frame runs between a post and its check from here on: each notification has to act on the
  // engine before post() returns.
  center.post(NotificationName::botSetTgEs, 1.3);
  EXPECT_EQ(engine().tgEs, 1.3);
  center.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::love));
  EXPECT_EQ(engine().eyeOverride, EyeShape::heart);
  center.post(NotificationName::botBlink);
  EXPECT_EQ(engine().tweens.count(QStringLiteral("open")), 1u);
  center.post(NotificationName::triggerSlap);
  EXPECT_EQ(engine().slapTimes.size(), 1u);
  center.post(NotificationName::botGreet);
  EXPECT_GT(engine().greetToken, 0);
  center.post(NotificationName::botGulp);
  EXPECT_EQ(engine().slotHTarget, 0.42);
}


// The mascot's drawing is kept between paints of one look and place; after
// a change of anything that moves its pixels it is the engine's own drawing
// again, never the one kept.
TEST_F(BotCanvasViewTest, TheKeptDrawingFollowsEveryChangeOfLookOrPlace) {
  // The default origin lies off whole pixels on purpose: at ratio 2, x = 20.3 is device pixel
  // 40.6. That makes the part of a pixel matter to the kept drawing.
  struct Paint {
    QRectF frame{20.3, 10.6, 100, 140};
    double ratio = 2;
  };
  struct Change {
    const char* name;
    std::function<void(BotHostInputs&, Paint&)> change;
    bool changesPicture;  // on the same canvas, against the picture before
  };
  // The false rows differ in reason. A second frame at the same moment must leave the picture
  // alone, while another ratio gives a canvas of another size, 160 by 170 instead of 320 by 340,
  // which cannot be compared with the one before. The last row moves x by 0.3, only 0.6 of a
  // device pixel, and must still be noticed.
  const Change changes[] = {
      {"a second frame at the same moment", [this](BotHostInputs& in, Paint&) { view->frame(in); }, false},
      {"a new state, frames later",
       [this](BotHostInputs& in, Paint&) {
         in.focusState = BotState::working;
         frames(in, 0.4);
       },
       true},
      {"an emote told by notification",
       [this](BotHostInputs&, Paint&) { center.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::love)); },
       true},
      {"a hand on the engine", [this](BotHostInputs&, Paint&) { view->engine().open = 0.1; }, true},
      {"another outfit",
       [this](BotHostInputs& in, Paint&) {
         // The outfit is an input, so it needs a frame to get from here to the engine.
         in.outfit = Outfit::crown;
         view->frame(in);
       },
       true},
      {"another scale", [](BotHostInputs&, Paint& at) { at.frame.setSize(QSizeF(90, 130)); }, true},
      {"another pixel ratio", [](BotHostInputs&, Paint& at) { at.ratio = 1; }, false},
      {"moved by part of a device pixel", [](BotHostInputs&, Paint& at) { at.frame.translate(0.3, 0.15); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // A new view for each row, so changes do not add up and no drawing is kept from the row
    // before. The lambdas above reach it through the fixture's view member.
    view = std::make_unique<BotCanvasView>(40, services(), center);
    BotHostInputs in;
    frames(in, 0.5);
    auto canvas = [](const Paint& at) {
      QImage image(QSize(160, 170) * at.ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(at.ratio);
      image.fill(Qt::black);
      return image;
    };
    auto painted = [&](const Paint& at) {
      QImage image = canvas(at);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      view->paint(p, at.frame, 1);
      return image;
    };
    Paint at;
    // This first paint is what gives the view a drawing to keep; without it the second could not
    // show an outdated one.
    const QImage before = painted(at);
    c.change(in, at);
    const QImage after = painted(at);
    QImage own = canvas(at);
    {
      QPainter p(&own);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(at.frame.topLeft());
      // Draws straight from the engine, past anything the view keeps. std::as_const picks the
      // const engine(), so that this reading is not taken for a change to it. The translate above
      // is needed because drawAllPasses is given a size but no position.
      std::as_const(*view).engine().drawAllPasses(p, at.frame.size());
    }
    // Small rounding differences are allowed, as a kept drawing is blended onto the canvas in an
    // extra step.
    EXPECT_LE(largestDifference(own, after), 3);
    // Compares with the engine's own drawing, not the view's, to prove that the change is visible
    // at all. Otherwise an outdated drawing would pass the check above unnoticed.
    if (c.changesPicture) EXPECT_GT(largestDifference(before, own), 40) << "the change shows nothing";
  }
}

}  // namespace
