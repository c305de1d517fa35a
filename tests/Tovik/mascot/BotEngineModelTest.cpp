/*
 * Checks the mascot's data and the engine's named properties without drawing anything. The first
 * tests are plain ones that hold the state table, the hex colour reader and the badge keys against
 * rows written out by hand. The later ones use the fixture, where each engine takes its time from
 * the fake scheduler and its random numbers from one shared generator. Tweens are stepped there as
 * a host would do it: the clock moves first, then update() gets the same interval.
 */
#include <gtest/gtest.h>

#include "BotColor.h"
#include "BotEngineFixture.h"

namespace {

using Kind = BadgeType::Kind;

// The expected values are spelled out instead of being read from the table, so a change there has
// to be repeated here. The badge column holds only the kind, because its colour is compared with
// the state's own.
struct Row {
  BotState state;
  double r, g, b, tint;
  EyeShape eye;
  std::optional<Kind> badge;
  bool bounces, scans, breathes, zz;
  std::optional<QPointF> look;
  double tilt;
};

TEST(BotStateTable, EveryStateHasItsRow) {
  const std::vector<Row> rows{
      {BotState::idle, 0.902, 0.914, 0.933, 0, EyeShape::pill, {}, false, false, false, false, {}, 0},
      {BotState::working, 0.231, 0.62, 1, 0.72, EyeShape::pill, Kind::dots, false, false, false, false, {}, 0},
      {BotState::thinking, 0.545, 0.361, 0.965, 0.72, EyeShape::pill, Kind::dots, false, false, false, false,
       QPointF(0.55, 0.55), 0},
      {BotState::searching, 0.388, 0.396, 0.949, 0.72, EyeShape::pill, Kind::dots, false, true, false, false, {}, 0},
      {BotState::approval, 0.961, 0.647, 0.141, 0.78, EyeShape::wide, Kind::bang, true, false, false, false, {}, 0},
      {BotState::question, 0.133, 0.827, 0.933, 0.75, EyeShape::pill, Kind::question, false, false, false, false, {},
       0.17},
      {BotState::error, 0.957, 0.314, 0.369, 0.78, EyeShape::flat, Kind::dot, false, false, false, false, {}, 0},
      {BotState::finished, 0.204, 0.831, 0.6, 0.35, EyeShape::happy, Kind::dot, false, false, false, false, {}, 0},
      {BotState::sleeping, 0.58, 0.635, 0.722, 0.32, EyeShape::closed, {}, false, false, true, true, {}, 0},
      {BotState::dizzy, 0.957, 0.447, 0.714, 0.7, EyeShape::spiral, {}, false, false, false, false, {}, 0},
  };
  // A state added without a row fails here, before the loop could pass over it unnoticed.
  ASSERT_EQ(rows.size(), BotStates::allCases.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    const BotStateCfg& c = BotStates::cfg(row.state);
    EXPECT_NEAR(c.color.redF(), row.r, 1e-4);
    EXPECT_NEAR(c.color.greenF(), row.g, 1e-4);
    EXPECT_NEAR(c.color.blueF(), row.b, 1e-4);
    EXPECT_DOUBLE_EQ(c.tint, row.tint);
    EXPECT_EQ(c.eye, row.eye);
    EXPECT_EQ(c.badge.has_value(), row.badge.has_value());
    if (row.badge) {
      // Kind and colour are compared separately because equality between two badges looks at the
      // kind alone.
      EXPECT_EQ(c.badge->kind, *row.badge);
      EXPECT_EQ(c.badge->color, c.color);  // every badge carries the state colour
      EXPECT_EQ(c.badgeColor, c.color);
    } else {
      // A state without a badge still has a badge colour, which is then white.
      EXPECT_EQ(c.badgeColor, QColor(Qt::white));
    }
    EXPECT_EQ(c.bounces, row.bounces);
    EXPECT_EQ(c.scans, row.scans);
    EXPECT_EQ(c.breathes, row.breathes);
    EXPECT_EQ(c.zz, row.zz);
    // No state in the table sweats, so the rows have no column for it.
    EXPECT_FALSE(c.sweat);
    EXPECT_EQ(c.look, row.look);
    EXPECT_DOUBLE_EQ(c.tilt, row.tilt);
  }
  EXPECT_NEAR(BotStates::cfg(BotState::idle).glow.alphaF(), 0.35, 1e-3);
}

TEST(BotColor, HexTextFollowsItsOwnRule) {
  struct Case {
    const char16_t* text;
    std::optional<std::array<int, 3>> rgb;
  };
  // Hashes are dropped from both ends and one plus sign is accepted, but spaces, a minus sign and
  // a 0x prefix are refused. What remains is read as one number of up to 64 bits, of which the low
  // 24 give the colour: FFF is 0x000FFF, hence red 0, green 15 and blue 255.
  const std::vector<Case> cases{
      {u"F5F6F8", std::array{0xF5, 0xF6, 0xF8}},
      {u"#F5F6F8", std::array{0xF5, 0xF6, 0xF8}},
      {u"###F5F6F8##", std::array{0xF5, 0xF6, 0xF8}},
      {u"+f5f6f8", std::array{0xF5, 0xF6, 0xF8}},
      {u"#FFF", std::array{0, 0x0F, 0xFF}},            // no short form
      {u"FF11223344", std::array{0x22, 0x33, 0x44}},   // only the low 24 bits
      {u"FFFFFFFFFFFFFFFF", std::array{0xFF, 0xFF, 0xFF}},
      {u"10000000000000000", std::nullopt},            // needs 65 bits
      {u"", std::nullopt},
      {u"#", std::nullopt},
      {u"+", std::nullopt},
      {u" F5F6F8", std::nullopt},
      {u"F5F6F8 ", std::nullopt},
      {u"F5G6F8", std::nullopt},
      {u"-0", std::nullopt},
      {u"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const auto color = cgColorFromHex(QStringView(c.text));
    // Stops the test on a mismatch, so past the next line the row is known to hold a colour and
    // can be read.
    ASSERT_EQ(color.has_value(), c.rgb.has_value());
    if (!color) continue;
    EXPECT_EQ(color->red(), (*c.rgb)[0]);
    EXPECT_EQ(color->green(), (*c.rgb)[1]);
    EXPECT_EQ(color->blue(), (*c.rgb)[2]);
    EXPECT_EQ(color->alpha(), 255);
  }
}

TEST(BadgeString, KeysByKindAndColour) {
  const auto badgeOf = [](BotState s) { return BotStates::cfg(s).badge; };
  struct Case {
    std::optional<BadgeType> badge;
    const char* key;
  };
  // The channels in a key are cut down to whole numbers, not rounded: approval's green is 0.647 *
  // 255 = 164.985 and gives 164. An invalid colour gives a question mark in place of the three
  // numbers.
  const std::vector<Case> cases{
      {std::nullopt, "none"},
      {badgeOf(BotState::approval), "bang-245.164.35"},
      {badgeOf(BotState::working), "dots-58.158.255"},
      {badgeOf(BotState::thinking), "dots-138.92.246"},
      {badgeOf(BotState::question), "q-33.210.237"},
      {badgeOf(BotState::error), "dot-244.80.94"},
      {BadgeType{Kind::dot, QColor()}, "dot-?"},
  };
  for (const Case& c : cases) EXPECT_EQ(BadgeTypes::badgeString(c.badge), QString::fromLatin1(c.key));
  // The same kind in the same colour gives one key; equality ignores colour.
  EXPECT_EQ(BadgeTypes::badgeString(BadgeType{Kind::bang, QColor(1, 2, 3)}),
            BadgeTypes::badgeString(BadgeType{Kind::bang, QColor(1, 2, 3)}));
  // Both states show dots in different colours and their badges compare equal, though their keys
  // differ. Code that must notice a change of colour has to compare keys.
  EXPECT_EQ(*badgeOf(BotState::working), *badgeOf(BotState::thinking));
}

using BotEngineModel = BotEngineFixture;

TEST_F(BotEngineModel, PropertiesByNameAndNothingElse) {
  // The value grows with each name, so the fields checked after the loop tell which write reached
  // them.
  double value = 0.5;
  for (QStringView name : BotEngine::propertyNames()) {
    engine->setProperty(name, value);
    EXPECT_DOUBLE_EQ(engine->getProperty(name), value) << name.toString().toStdString();
    value += 0.25;
  }
  EXPECT_DOUBLE_EQ(engine->badgeS, engine->getProperty(u"badgeS"));
  // yaw still holds the first value, so it heads the list and no later name writes to the same
  // field.
  EXPECT_DOUBLE_EQ(engine->yaw, 0.5);

  // Names are case-sensitive, and real fields such as slotH and updateHint stay out of reach.
  // Writing to such a name does nothing and reading it gives 0.
  for (const char16_t* other : {u"updateHint", u"Yaw", u"", u"col", u"slotH"}) {
    engine->setProperty(other, 7);
    EXPECT_EQ(engine->getProperty(other), 0);
  }
  // animate() follows the same list: an unlisted name leaves no tween behind.
  engine->animate(QStringLiteral("slotH"), {{1, 10, BotEase::linear}});
  EXPECT_TRUE(engine->tweens.empty());
  EXPECT_EQ(engine->updateHint, 0);
  EXPECT_EQ(engine->slotH, 0);
}

TEST_F(BotEngineModel, EnginesMadeTogetherStartAtTheirOwnOffsets) {
  const auto other = makeEngine();
  EXPECT_EQ(engine->lastTime, scheduler.now());
  // Both engines draw from the same generator one after the other, so their offsets differ even
  // though they start at the same time.
  EXPECT_NE(engine->t0, other->t0);
  EXPECT_NE(engine->nextBlink, other->nextBlink);
  for (const BotEngine* e : {engine.get(), other.get()}) {
    // The starting offset lies up to 5 seconds in the past, and the first blink 1.5 to 3.5 seconds
    // ahead.
    EXPECT_TRUE(e->t0 <= e->lastTime && e->t0 >= e->lastTime - 5);
    EXPECT_TRUE(e->nextBlink >= e->lastTime + 1.5 && e->nextBlink <= e->lastTime + 3.5);
  }
}

TEST_F(BotEngineModel, ANewTweenStartsFromWhereThePropertyIs) {
  engine->animate(QStringLiteral("blush"), {{1, 100, BotEase::linear}});
  scheduler.advance(0.05);
  engine->update(0.05);
  EXPECT_NEAR(engine->blush, 0.5, 1e-9);
  // Replaces the running tween halfway, at 0.5. Half of the new 100 ms then leads to 0.25;
  // starting from the old target of 1 would give 0.5 instead.
  engine->animate(QStringLiteral("blush"), {{0, 100, BotEase::linear}});
  EXPECT_NEAR(engine->tweens.at(QStringLiteral("blush")).from, 0.5, 1e-9);
  scheduler.advance(0.05);
  engine->update(0.05);
  EXPECT_NEAR(engine->blush, 0.25, 1e-9);
}

}  // namespace
