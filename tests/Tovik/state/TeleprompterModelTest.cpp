// The teleprompter's model on in-memory preferences: what loads from them
// and what is written back, playback against the laid-out bounds, the user's
// own scrolling, editing, text-size changes and the script's lifecycle.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "QtTestSupport.h"
#include "TeleprompterModel.h"
#include "UserDefaults.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One stored value, written under both the speed and the size key, with what each should load as.
struct Loaded {
  CodexJSON stored;
  double speed;
  double fontSize;
};

class TeleprompterModelTest : public ::testing::Test {
 protected:
  TeleprompterModelTest() {
    testApplication();
    // Records each offset the model announces, so tests can tell a silent change or an ignored
    // call from one that was sent out.
    QObject::connect(&model, &TeleprompterModel::scrollChanges, [this](double offset) { sent.push_back(offset); });
  }

  // A script longer than the view: 1000 points of text in a 200-point view.
  void longScript() {
    model.setScript(QStringLiteral("Good evening.\nTonight's news."));
    // The furthest offset is text height less view height, 1000 - 200 = 800, which is the end that
    // the tests below run into.
    model.updateBounds(1000, 200);
    // Setup may announce offsets of its own; dropping them lets a test compare `sent` with its own
    // steps alone.
    sent.clear();
  }

  MemoryUserDefaults defaults;
  TeleprompterModel model{defaults};
  std::vector<double> sent;
};

TEST(TeleprompterModelLoading, StoredValuesAreClampedAndNothingIsWrittenBack) {
  testApplication();
  // A speed and a size stored as the same value: each keeps its own limits.
  const std::vector<Loaded> cases = {
      {CodexJSON(nullptr), 28, 24},       {CodexJSON(200), 80, 36},        {CodexJSON(5), 12, 18},
      {CodexJSON(50), 50, 36},            {CodexJSON(10), 12, 18},         {CodexJSON(30.5), 30.5, 30.5},
      {CodexJSON("fast"), 28, 24},        {CodexJSON(true), 28, 24},       {CodexJSON(CodexJSON::Array{}), 28, 24},
  };
  for (const Loaded& c : cases) {
    CodexJSON::Object stored;
    // A null case stands for absent keys: nothing is put into the preferences, so the defaults 28
    // and 24 are expected.
    if (!c.stored.isNull()) {
      stored[TeleprompterModel::speedKey] = c.stored;
      stored[TeleprompterModel::fontSizeKey] = c.stored;
    }
    MemoryUserDefaults defaults(stored);
    TeleprompterModel model(defaults);
    // Speed is held to 12 through 80 and size to 18 through 36, so a stored 50 stays 50 as a speed
    // but becomes 36 as a size. Values that are not numbers, `true` included, give the defaults
    // instead of a limit.
    EXPECT_EQ(model.speed()(), c.speed) << c.stored.encode();
    EXPECT_EQ(model.fontSize()(), c.fontSize) << c.stored.encode();
    EXPECT_EQ(defaults.values(), stored) << "loading writes nothing";
    EXPECT_TRUE(model.script()().isEmpty());
  }
}

TEST(TeleprompterModelLoading, TheStoredScriptLoadsAndNonTextIsMissing) {
  testApplication();
  MemoryUserDefaults text(CodexJSON::Object{{TeleprompterModel::scriptKey, "Line one"}});
  EXPECT_EQ(TeleprompterModel(text).script()(), QStringLiteral("Line one"));
  MemoryUserDefaults number(CodexJSON::Object{{TeleprompterModel::scriptKey, 12}});
  EXPECT_TRUE(TeleprompterModel(number).script()().isEmpty());
}

TEST_F(TeleprompterModelTest, SpeedAndSizeAreClampedOnAssignmentAndSaved) {
  std::vector<double> speeds;
  Subscription s = model.speed().subscribeToChanges([&](const double& v) { speeds.push_back(v); });
  model.setSpeed(200);
  EXPECT_EQ(model.speed()(), 80);
  EXPECT_EQ(speeds, (std::vector<double>{200, 80}));  // as given, then clamped
  EXPECT_EQ(defaults.value(TeleprompterModel::speedKey).numberValue(), 80);
  // NaN has no nearest limit, so the default speed returns and is saved in place of the 80.
  model.setSpeed(nan);
  EXPECT_EQ(model.speed()(), 28);
  EXPECT_EQ(defaults.value(TeleprompterModel::speedKey).numberValue(), 28);
  // Infinity is treated like NaN: it gives the default 24, not the upper limit 36.
  model.setFontSize(inf);
  EXPECT_EQ(model.fontSize()(), 24);
  model.setFontSize(10);
  EXPECT_EQ(model.fontSize()(), 18);
  EXPECT_EQ(defaults.value(TeleprompterModel::fontSizeKey).numberValue(), 18);
}

TEST_F(TeleprompterModelTest, ABlankScriptCannotBePlayed) {
  for (const QString& script : {QString(), QStringLiteral("   \n\t ")}) {
    model.setScript(script);
    // These bounds leave 800 points to scroll, so it is the blank text alone that prevents
    // playback.
    model.updateBounds(1000, 200);
    EXPECT_FALSE(model.canRead());
    model.togglePlayback();
    EXPECT_FALSE(model.isPlaying());
  }
}

TEST_F(TeleprompterModelTest, AScriptThatFitsInViewDoesNotStartPlaying) {
  model.setScript(QStringLiteral("Short."));
  model.updateBounds(150, 200);
  // 150 - 200 would be negative; the furthest offset stops at 0, and with nowhere to go playback
  // does not begin.
  EXPECT_EQ(model.maxOffset(), 0);
  model.togglePlayback();
  EXPECT_FALSE(model.isPlaying());
}

TEST_F(TeleprompterModelTest, PlayingStopsAtTheEndAndPlayingAgainStartsFromTheTop) {
  longScript();
  model.togglePlayback();
  ASSERT_TRUE(model.isPlaying());
  model.advance(10);  // 280 points
  EXPECT_EQ(model.offset(), 280);
  // At 28 points a second this step would reach 280 + 2800 = 3080. It is cut to 800, and arriving
  // at the end stops playback.
  model.advance(100);
  EXPECT_EQ(model.offset(), 800);
  EXPECT_FALSE(model.isPlaying());
  EXPECT_EQ(sent, (std::vector<double>{280, 800}));
  // The position is at the end, so starting again first goes back to 0 and announces it.
  model.togglePlayback();
  EXPECT_TRUE(model.isPlaying());
  EXPECT_EQ(model.offset(), 0);
  EXPECT_EQ(sent.back(), 0);
}

TEST_F(TeleprompterModelTest, OnlyFiniteForwardStepsWhilePlayingMove) {
  longScript();
  for (double elapsed : {1.0, 0.0, -1.0, nan, inf}) model.advance(elapsed);  // paused
  model.togglePlayback();
  // An infinite step must not count as a jump to the end; like the others it is dropped without
  // pausing, which the half second below confirms.
  for (double elapsed : {0.0, -1.0, nan, inf}) model.advance(elapsed);
  EXPECT_TRUE(sent.empty());
  model.advance(0.5);
  // Half a second at the default 28 points a second gives 14, with no trace of the rejected steps.
  EXPECT_EQ(sent, std::vector<double>{14});
}

TEST_F(TeleprompterModelTest, ScrollingByHandPausesAndKeepsTheNewPosition) {
  longScript();
  model.togglePlayback();
  model.seek(350);
  EXPECT_FALSE(model.isPlaying());
  EXPECT_EQ(model.offset(), 350);
  model.seek(5000);
  EXPECT_EQ(model.offset(), 800);  // limited to the end
  model.seek(-20);
  EXPECT_EQ(model.offset(), 0);
  // A NaN target leaves the position alone and announces nothing, hence just three values in the
  // list below.
  model.seek(nan);
  EXPECT_EQ(model.offset(), 0);
  EXPECT_EQ(sent, (std::vector<double>{350, 800, 0}));
  model.seek(400);
  model.togglePlayback();  // resumes from where the hand left it
  EXPECT_EQ(model.offset(), 400);
}

TEST_F(TeleprompterModelTest, NewBoundsLowerThePositionAndNonFiniteOnesAreIgnored) {
  longScript();
  model.seek(700);
  model.togglePlayback();
  model.updateBounds(nan, 200);
  model.updateBounds(1000, inf);
  EXPECT_EQ(model.maxOffset(), 800);
  EXPECT_TRUE(model.isPlaying());
  // The end moves to 600 - 200 = 400, so the position drops from 700 to 400. Now at the end,
  // playback stops as it does when it gets there by itself.
  model.updateBounds(600, 200);  // the end now lies above the position
  EXPECT_EQ(model.offset(), 400);
  EXPECT_FALSE(model.isPlaying());
  // Taken as given, -50 would put the end at 150; counted as 0 it leaves 100.
  model.updateBounds(100, -50);  // a negative view counts as none
  EXPECT_EQ(model.maxOffset(), 100);
}

TEST_F(TeleprompterModelTest, ARealTextSizeChangeReturnsToTheTopAndPauses) {
  longScript();
  model.togglePlayback();
  // Moves to 5 x 28 = 140, so the return to 0 below is a real move.
  model.advance(5);
  model.setFontSize(26);
  EXPECT_FALSE(model.isPlaying());
  EXPECT_EQ(model.offset(), 0);
  EXPECT_EQ(defaults.value(TeleprompterModel::fontSizeKey).numberValue(), 26);
  model.seek(300);
  model.setFontSize(26);  // the same size: only saved
  EXPECT_EQ(model.offset(), 300);
  model.setFontSize(50);  // clamped to 36: a real change
  EXPECT_EQ(model.offset(), 0);
  model.seek(300);
  // The assigned 40 differs from the held 36 even though it ends up as 36, so this is not treated
  // like the repeated 26 above, which kept the position.
  model.setFontSize(40);  // clamped to 36 again: still returns to the top
  EXPECT_EQ(model.offset(), 0);
}

TEST_F(TeleprompterModelTest, TypingWhileEditingSavesAndKeepsThePosition) {
  longScript();
  model.seek(300);
  model.setEditing(true);
  EXPECT_EQ(model.offset(), 300);  // entering editing keeps the place
  model.setScript(QStringLiteral("Good evening.\nTonight's news. And"));
  EXPECT_EQ(model.offset(), 300);
  EXPECT_EQ(*defaults.value(TeleprompterModel::scriptKey).stringValue(), "Good evening.\nTonight's news. And");
  // An empty script removes its key instead of storing empty text, and drops the old bounds too,
  // so the furthest offset is 0 without a new layout. Editing goes on.
  model.setScript(QString());  // emptied: forgotten, back to the top
  EXPECT_FALSE(defaults.contains(TeleprompterModel::scriptKey));
  EXPECT_EQ(model.offset(), 0);
  EXPECT_EQ(model.maxOffset(), 0);
  EXPECT_TRUE(model.isEditing());
}

TEST_F(TeleprompterModelTest, LeavingEditingReturnsToTheTopAndANewScriptWhileReadingToo) {
  longScript();
  model.setEditing(true);
  model.seek(300);
  // Leaving editing resets the position, so playback begins at 0 and not at the 300 just sought.
  model.togglePlayback();  // leaves editing first, from the top
  EXPECT_FALSE(model.isEditing());
  EXPECT_TRUE(model.isPlaying());
  EXPECT_EQ(model.offset(), 0);
  model.advance(1);
  // Outside editing a new script counts as a replacement: it pauses and returns to the top, where
  // typing while editing would keep the place.
  model.setScript(QStringLiteral("Another script"));
  EXPECT_FALSE(model.isPlaying());
  EXPECT_EQ(model.offset(), 0);
}

TEST_F(TeleprompterModelTest, ClearingForgetsTheScript) {
  longScript();
  model.seek(500);
  model.clearScript();
  EXPECT_TRUE(model.script()().isEmpty());
  EXPECT_FALSE(defaults.contains(TeleprompterModel::scriptKey));
  EXPECT_EQ(model.offset(), 0);
  // The old text's bounds go with it; otherwise the model would still offer 800 points of
  // scrolling for an empty script.
  EXPECT_EQ(model.maxOffset(), 0);
}

TEST_F(TeleprompterModelTest, ASpeedChangeNeverMovesThePosition) {
  longScript();
  model.seek(250);
  model.setSpeed(60);
  EXPECT_EQ(model.offset(), 250);
  model.togglePlayback();
  model.advance(1);
  // One second at the new speed: 250 + 60 = 310.
  EXPECT_EQ(model.offset(), 310);
}

}  // namespace
