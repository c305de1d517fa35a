// The mascot's drawing passes: pixel checks of what must show or vanish, the
// eye choice, and contact sheets under the build folder's screenshots/ (1x
// and 2x, fake clock, fixed seed) for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <functional>

#include "BotDrawing.h"
#include "BotEngineFixture.h"
#include "MascotImages.h"
#include "QtTestSupport.h"

namespace {

using namespace MascotImages;

// The colour checks ask for a clear lead of one channel instead of an exact colour, so shaded and
// smoothed pixels still count. A neutral grey passes none of the three. Pink needs a much larger
// lead over green than over blue: (200, 100, 180) passes, while an orange such as (200, 170, 60)
// fails on green.
bool isPink(QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 10; }
// Only red is compared, so light blues pass too: the worker colour (90, 200, 250) leads by 160.
// The idle colour, about (230, 233, 238), leads by 8 and fails.
bool isBlue(QColor c) { return c.blue() > c.red() + 50; }
bool isGreen(QColor c) { return c.green() > c.red() + 80 && c.green() > c.blue() + 80; }

class BotDrawingTest : public BotEngineFixture {
 protected:
  void SetUp() override {
    testApplication();
    BotEngineFixture::SetUp();
  }
  // A resting engine whose fields the test sets; nothing moves it.
  std::unique_ptr<BotEngine> still() {
    // Separate from the fixture's `engine`, which is the only one frame() updates, so blinks and
    // tweens cannot disturb what a test has set.
    auto e = makeEngine();
    e->lastTime = scheduler.now();
    return e;
  }
  // The mascot's R is taken as 0.3 of the canvas width: R = 60 gives 200 by 200. The overhang adds
  // height only, so it never changes R.
  static QSizeF canvasFor(double R, double overhang = 0) { return {R / 0.3, R / 0.3 + overhang}; }
};

TEST_F(BotDrawingTest, HandsOnlyOnMascotsLargerThanFourteen) {
  // By the 0.3 ratio, width 40 means R = 12 and width 60 means R = 18, one on each side of the
  // limit.
  for (const auto& [width, drawn] : std::vector<std::pair<double, bool>>{{40, false}, {60, true}}) {
    auto e = still();
    e->hands = 1;
    // Twice the pixels with a ratio of 2 lets the painter keep working in the mascot's own units.
    QImage image(QSize(int(width * 2), int(width * 2)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hands pass is called alone, not through render(), because the body would also leave
    // pixels that differ from the background.
    e->drawHandsBehind(p, QSizeF(width, width));
    p.end();
    EXPECT_EQ(count(image, isNotBackground) > 0, drawn) << "width " << width;
  }
}

TEST_F(BotDrawingTest, EyeTurnsAwayAtTheEdgeOfTheHead) {
  const double R = 60;
  const QSizeF size = canvasFor(R);
  // The resting outline's half width and its centre, which sits a little below the middle of the
  // canvas. For R = 60 that is rx = 68.4 and a centre of (100, 103.6).
  const double rx = 1.14 * R, cx = size.width() / 2, cy = size.height() / 2 + 0.06 * R;
  // Each band straddles one side edge of the head, from 0.85 to 1.15 of rx. Here the right one
  // runs from x = 158.1 to 178.7, around the edge at 168.4.
  const QRectF rightBand(cx + 0.85 * rx, cy - 0.5 * R, 0.3 * rx, R);
  const QRectF leftBand(cx - 1.15 * rx, cy - 0.5 * R, 0.3 * rx, R);
  // Pixels in `band` that the eyes change.
  auto eyePixels = [&](double yaw, const QRectF& band) {
    auto e = still();
    e->yaw = yaw;
    // One engine is drawn twice with a single field changed in between, so pixels that differ
    // belong to the eyes and not to the body or its shading.
    const QImage with = render(*e, size);
    e->es = 0;
    const QImage without = render(*e, size);
    int n = 0;
    // The band is in the mascot's units and the picture has two pixels per unit, hence the
    // doubling. QRect's bottom() and right() name the last pixel inside, so the loops include
    // them.
    const QRect pixels(QRectF(band.topLeft() * 2, band.size() * 2).toRect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
      for (int x = pixels.left(); x <= pixels.right(); ++x)
        if (with.pixel(x, y) != without.pixel(x, y)) ++n;
    return n;
  };
  struct Case {
    double yaw;
    bool right, left;
  };
  // The yaws lie close on both sides of the point where the outer eye disappears, between 1.10 and
  // 1.17, and the negative ones check that the left side mirrors the right.
  for (const Case& c : std::vector<Case>{{1.10, true, false}, {1.17, false, false}, {-1.10, false, true},
                                         {-1.17, false, false}}) {
    EXPECT_EQ(eyePixels(c.yaw, rightBand) > 0, c.right) << "yaw " << c.yaw;
    EXPECT_EQ(eyePixels(c.yaw, leftBand) > 0, c.left) << "yaw " << c.yaw;
  }
  // Guards the zero counts above: at 1.17 an eye is still drawn somewhere, so the empty band does
  // not come from a head without eyes.
  EXPECT_GT(eyePixels(1.17, QRectF(QPointF(0, 0), size)), 0) << "the left eye stays";
}

TEST_F(BotDrawingTest, AccessoriesGoAtMorphPointTwoAndTheBadgeAtPointTwoFive) {
  struct Case {
    double morph;
    bool headphones, badge;
  };
  // 0.19 against 0.2 and 0.24 against 0.25 pin both limits, and show that each part is already
  // gone at the limit itself.
  for (const Case& c : std::vector<Case>{{0.1, true, true}, {0.19, true, true}, {0.2, false, true},
                                         {0.24, false, true}, {0.25, false, false}}) {
    auto e = still();
    e->morph = c.morph;
    e->headphones = 1;
    // The badge is made green so that it can be told from the pink headphones in the same picture.
    // Its scale must be set as well, because no pop-in runs on a still engine.
    e->badge = BadgeType{BadgeType::Kind::dot, QColor(0, 220, 0)};
    e->badgeS = 1;
    const QImage image = render(*e, canvasFor(20, 40));
    EXPECT_EQ(count(image, isPink) > 0, c.headphones) << "morph " << c.morph;
    EXPECT_EQ(count(image, isGreen) > 0, c.badge) << "morph " << c.morph;
  }
}

TEST_F(BotDrawingTest, NoUmbrellaOnSmallMascots) {
  // 13 and 13.5 enclose the limit; the outer two sizes show that the result holds further away
  // from it.
  for (const auto& [R, drawn] : std::vector<std::pair<double, bool>>{{12, false}, {13, false}, {13.5, true}, {20, true}}) {
    auto e = still();
    e->umbrella = 1;
    EXPECT_EQ(count(render(*e, canvasFor(R, 40)), isBlue) > 0, drawn) << "R " << R;
  }
}

TEST_F(BotDrawingTest, EyeChoiceOrder) {
  struct Case {
    const char* name;
    BotState state;
    std::optional<EyeShape> override, mood;
    double morph;
    bool chewing;
    double slotTarget;
    EyeShape expected;
  };
  // The rows give the order of precedence. Beyond morph 0.5, chewing or an open slot beats even an
  // override; otherwise the override wins, then the mood if the state is idle, then the state's
  // own eye. No row has chewing and an open slot together beyond 0.5, so their order is not
  // settled here.
  const std::vector<Case> cases{
      {"idle state eye", BotState::idle, {}, {}, 0, false, 0, BotStates::cfg(BotState::idle).eye},
      {"idle mood", BotState::idle, {}, EyeShape::tired, 0, false, 0, EyeShape::tired},
      {"mood only while idle", BotState::working, {}, EyeShape::tired, 0, false, 0,
       BotStates::cfg(BotState::working).eye},
      {"override beats mood", BotState::idle, EyeShape::heart, EyeShape::tired, 0, false, 0, EyeShape::heart},
      {"chewing at 0.6", BotState::idle, EyeShape::heart, EyeShape::tired, 0.6, true, 0, EyeShape::happy},
      {"open slot at 0.6", BotState::working, {}, {}, 0.6, false, 0.2, EyeShape::cup},
      {"morph 0.5 keeps the choice", BotState::idle, EyeShape::star, {}, 0.5, true, 0.2, EyeShape::star},
  };
  for (const Case& c : cases) {
    auto e = still();
    // The state and its configuration are written as a pair because setState(), which would keep
    // them in step, also starts a blink and badge work.
    e->state = c.state;
    e->cfg = BotStates::cfg(c.state);
    e->eyeOverride = c.override;
    e->moodEye = c.mood;
    e->morph = c.morph;
    e->isChewing = c.chewing;
    e->slotHTarget = c.slotTarget;
    EXPECT_EQ(e->shownEye(), c.expected) << c.name;
  }
}

TEST_F(BotDrawingTest, BodyOutlineBlendsIntoTheBox) {
  // With R = 20 the resting outline measures 45.6 by 35.2.
  const double R = 20, rx = 1.14 * R, ry = 0.88 * R;
  const QRectF round = BotEngine::tovikPath(rx, ry, 0, R).boundingRect();
  EXPECT_NEAR(round.width(), 2 * rx, 1e-6);
  EXPECT_NEAR(round.height(), 2 * ry, 1e-6);
  // The full box measures 40 by 37.6, so the body becomes narrower but taller as it turns.
  const QRectF box = BotEngine::tovikPath(rx, ry, 1, R).boundingRect();
  EXPECT_NEAR(box.width(), 2 * R, 1e-6);
  EXPECT_NEAR(box.height(), 2 * 0.94 * R, 1e-6);
}

// The plain body is kept as a picture: a body of another colour, a tinted
// one or one turning into the box is never drawn from another's.
TEST_F(BotDrawingTest, TheKeptBodyIsNeverAnotherLookOrShape) {
  const double R = 30;
  const QSizeF size = canvasFor(R);
  const QPointF centre(size.width() / 2, size.height() / 2 + 0.06 * R);
  const QPointF lowerBody = centre + QPointF(0, 0.5 * 0.88 * R);
  // For R = 30 this is 25.5 to the right of the centre and 22.5 below it, within the box's half
  // extents of 30 and 28.2.
  const QPointF boxCorner = centre + QPointF(0.85 * R, 0.75 * R);  // in the box, outside the resting outline
  // Each picture comes from a new engine, so a look can pass from one to the next only through
  // something kept outside the engine.
  auto drawn = [&](const std::function<void(BotEngine&)>& set) {
    auto e = still();
    set(*e);
    return render(*e, size);
  };
  auto at = [](const QImage& image, QPointF point) { return image.pixelColor((point * 2).toPoint()); };
  const auto plain = [](BotEngine&) {};
  // The order matters: the plain body is drawn first, so a kept picture already exists when the
  // other looks are asked for.
  const QImage first = drawn(plain);
  EXPECT_TRUE(isBlue(at(drawn([](BotEngine& e) { e.bodyColor = QColor(0x5A, 0xC8, 0xFA); }), lowerBody)));
  // Drawn again after the coloured body, this time to catch the opposite mix-up. The whole image
  // is compared, not one point.
  EXPECT_EQ(drawn(plain), first) << "the worker's colour was kept for the plain body";
  EXPECT_TRUE(isPink(at(drawn([](BotEngine& e) {
    e.tint = 1;
    e.col = {1.0, 0.2, 0.4};
  }), lowerBody))) << "the tint is not drawn";
  EXPECT_EQ(at(first, boxCorner), QColor(background));
  EXPECT_NE(at(drawn([](BotEngine& e) { e.morph = 1; }), boxCorner), QColor(background)) << "the box is not drawn";
  // The same comparison once more, now that a tinted body and a box have been drawn as well.
  EXPECT_EQ(drawn(plain), first);
}

TEST_F(BotDrawingTest, StarAndRoundedCornersKeepTheirShape) {
  const QPainterPath star = BotDrawing::starShape(10, 4);
  // Eleven elements fit ten corners and the return to the start. The first is the top point, at
  // (0, -10), since y grows downwards.
  EXPECT_EQ(star.elementCount(), 11);
  EXPECT_NEAR(star.elementAt(0).y, -10, 1e-9);
  EXPECT_NEAR(star.elementAt(0).x, 0, 1e-9);
  // A corner wider than half the shorter side is cut to that half.
  const QPainterPath capped = BotDrawing::roundedRect(QRectF(0, 0, 10, 4), 5);
  // The shorter side is 4, so the radius 5 becomes 2. (5, 0.1) then lies under the straight top
  // edge, while (0.3, 0.3) is about 2.4 from the corner's centre at (2, 2) and falls outside.
  EXPECT_TRUE(capped.contains(QPointF(5, 0.1)));
  EXPECT_FALSE(capped.contains(QPointF(0.3, 0.3)));
}

// Contact sheets ---------------------------------------------------------------

TEST_F(BotDrawingTest, RendersTheTenStates) {
  for (double dpr : {1.0, 2.0}) {
    std::vector<std::pair<QString, QImage>> cells;
    // Looked up by the state's numeric value, so the names must follow the enum's order, and a new
    // state needs a name here or the index runs past the end.
    const char* names[] = {"idle", "working", "thinking", "searching", "approval",
                           "question", "error", "finished", "sleeping", "dizzy"};
    for (BotState state : BotStates::allCases) {
      // Seeded again for each cell, so a state's picture does not depend on those drawn before it
      // and the 2x sheet shows the same moment as the 1x sheet.
      generator.seed(22);
      // Stored in the fixture's member because run() drives only that engine.
      engine = makeEngine();
      engine->particleOverhang = 40;
      engine->setState(state, true);
      run(1.5);
      cells.emplace_back(names[int(state)], render(*engine, {100, 140}, dpr));
    }
    save(sheet(cells, 5, dpr), dpr == 1 ? "mascot-states.png" : "mascot-states@2x.png");
  }
}

TEST_F(BotDrawingTest, RendersTheThirteenEyes) {
  for (double dpr : {1.0, 2.0}) {
    std::vector<std::pair<QString, QImage>> cells;
    // In the order of EyeShapes::allCases, which supplies the index; a new eye needs its name at
    // the same position.
    const char* names[] = {"pill", "wide", "dot", "line", "flat", "happy", "closed",
                           "spiral", "heart", "star", "tired", "wink", "cup"};
    for (size_t i = 0; i < EyeShapes::allCases.size(); ++i) {
      auto e = still();
      e->eyeOverride = EyeShapes::allCases[i];
      cells.emplace_back(names[i], render(*e, {100, 100}, dpr));
    }
    save(sheet(cells, 7, dpr), dpr == 1 ? "mascot-eyes.png" : "mascot-eyes@2x.png");
  }
}

TEST_F(BotDrawingTest, RendersTheExtras) {
  using Type = Particle::ParticleType;
  struct Extra {
    QString name;
    std::function<void(BotEngine&)> set;
    // The default R = 30 gives a canvas of 100 by 140 with the overhang of 40, exactly one cell.
    // Smaller mascots are centred in it.
    double R = 30;
  };
  std::vector<Extra> extras;
  const std::pair<BadgeType::Kind, const char*> badges[] = {
      {BadgeType::Kind::dots, "dots"}, {BadgeType::Kind::bang, "bang"},
      {BadgeType::Kind::question, "question"}, {BadgeType::Kind::dot, "dot"}};
  for (const auto& [kind, name] : badges)
    extras.push_back({QStringLiteral("badge %1").arg(name), [kind](BotEngine& e) {
                        // The setters run long after this loop has ended, so they capture the kind
                        // by value.
                        e.badge = BadgeType{kind, QColor(0xED, 0xC4, 0x8D)};
                        e.badgeS = 1;
                      }});
  for (double level : {0.5, 1.0})
    extras.push_back({QStringLiteral("headphones %1").arg(level), [level](BotEngine& e) { e.headphones = level; }});
  extras.push_back({"umbrella", [](BotEngine& e) { e.umbrella = 1; }});
  for (double m : {0.0, 0.3, 0.6, 1.0})
    extras.push_back({QStringLiteral("morph %1").arg(m), [m](BotEngine& e) {
                        // The current opening and its target are set together, since nothing moves
                        // one towards the other here and the eye choice looks at the target.
                        e.morph = m;
                        e.slotH = e.slotHTarget = 0.2;
                      }});
  const std::pair<Type, const char*> types[] = {{Type::heart, "heart"}, {Type::star, "star"}, {Type::spark, "spark"},
                                               {Type::sweat, "sweat"}, {Type::z, "z"},       {Type::note, "note"}};
  for (const auto& [type, name] : types)
    extras.push_back({QStringLiteral("particle %1").arg(name), [type](BotEngine& e) {
                        // Three copies with fixed values instead of random ones: the second field
                        // runs -0.5, 0, 0.5 and the next to last 1.0, 3.5, 6.0.
                        for (int i = 0; i < 3; ++i)
                          e.particles.push_back({type, -0.5 + 0.5 * i, -0.9, 0, -0.2, 0.4, 1.2, 1.0 + 2.5 * i, 0.3});
                      }});
  extras.push_back({"worker colour", [](BotEngine& e) { e.bodyColor = QColor(0x5A, 0xC8, 0xFA); }});
  for (double R : {12.0, 18.0})
    extras.push_back({QStringLiteral("R = %1").arg(R), [](BotEngine& e) { e.hands = 1; }, R});
  for (double dpr : {1.0, 2.0}) {
    std::vector<std::pair<QString, QImage>> cells;
    for (const Extra& x : extras) {
      auto e = still();
      e->particleOverhang = 40;
      // Set before the extra's own setter, so that the two size samples can replace it with 1.
      e->hands = 0.8;
      x.set(*e);
      QImage image(QSize(int(100 * dpr), int(140 * dpr)), QImage::Format_ARGB32_Premultiplied);
      image.fill(background);
      QImage mascot = render(*e, canvasFor(x.R, 40), dpr);
      // The cell is painted in raw pixels. With its ratio still at 2 the mascot would be drawn at
      // half size, while width() and height() below would go on counting full pixels and put it
      // off centre.
      mascot.setDevicePixelRatio(1);
      QPainter p(&image);
      p.drawImage(QPointF((image.width() - mascot.width()) / 2.0, (image.height() - mascot.height()) / 2.0), mascot);
      p.end();
      cells.emplace_back(x.name, image);
    }
    save(sheet(cells, 6, dpr), dpr == 1 ? "mascot-extras.png" : "mascot-extras@2x.png");
  }
}

}  // namespace
