// The mood ticker on fake clocks: the mood rule through the day and the
// week, the idle reactions and when they are held back, and the morning
// greeting once a day, across restarts, never while the user is away or the
// app removes itself.

#include <gtest/gtest.h>

#include <QTimeZone>
#include <vector>

#include "ManualScheduler.h"
#include "MoodEngine.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

namespace {

using Mood = MoodEngine::Mood;

// A zone of its own, so that the host's zone cannot matter.
const QTimeZone zone = QTimeZone(5 * 3600);

// 2026-12-18 is a Friday.
QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute), zone); }

// Holds the arguments of one showBanner call, so a test can check them after the tick has
// returned.
struct Banner {
  QString icon, text, tint;
  BotEmote emote;
  double duration;
};

// The engine reaches the outside only through callbacks into these fields: a test sets wall, idle,
// free or removing, calls tick() and reads the effect from the vectors. Two clocks move
// independently: wall decides the mood and the greeting, clock decides when the next reaction is
// due.
class MoodEngineTest : public ::testing::Test {
 protected:
  MoodEngineTest() { testApplication(); }

  // The callbacks capture this, so an engine sees changes made to the fields after it was built. A
  // second engine shares only the fixture with the first, which is how a restart is played.
  std::unique_ptr<MoodEngine> make() {
    return std::make_unique<MoodEngine>(MoodEngine::Services{
        .wallClock = [this] { return wall; },
        .scheduler = &clock,
        .defaults = &defaults,
        .readIdleSeconds =
            [this](auto reply) {
              // The reply comes before the call returns, so whatever a tick does with the idle
              // time is done when tick() returns. The count shows how many ticks asked.
              ++idleReads;
              reply(idle);
            },
        .sessionSeconds = [this] { return sessionSeconds; },
        .mascotIsFree = [this] { return free; },
        .isRemoving = [this] { return removing; },
        .triggerEmote = [this](BotEmote e) { emotes.push_back(e); },
        .playSound = [this](const QString& name) { sounds.push_back(name); },
        .showBanner =
            [this](const QString& icon, const QString& text, const QString& tint, BotEmote e, double d) {
              banners.push_back({icon, text, tint, e, d});
            },
        .minuteTick = [this](double seconds, const QDateTime&) { minuteTicks.push_back(seconds); },
    });
  }

  // Wednesday noon: no sleepy, morning or Friday hours apply, so the mood is normal unless the
  // session is long.
  QDateTime wall = at(16, 12);
  ManualScheduler clock;
  MemoryUserDefaults defaults;
  // Seconds without input; nullopt stands for an idle time that could not be read.
  std::optional<double> idle = 0;
  double sessionSeconds = 0;
  bool free = true;
  bool removing = false;
  int idleReads = 0;
  std::vector<BotEmote> emotes;
  std::vector<QString> sounds;
  std::vector<Banner> banners;
  std::vector<double> minuteTicks;
};

}  // namespace

// The cases pin the edges and which rule wins. Sleepy runs from 23:00 to before 05:00 and beats
// tired, even after 600 minutes. Tired starts at exactly 120 minutes and beats Friday's cheerful,
// which runs from 15:00 to before 19:00. Morning runs from 06:00 to before 10:00, so 05:00 is
// already normal.
TEST(MoodRule, FollowsTheHourTheWeekdayAndTheSession) {
  struct Case {
    QDateTime at;
    double minutes;
    Mood mood;
  };
  const Case cases[] = {
      {at(16, 4, 59), 0, Mood::sleepy},     {at(16, 5, 0), 0, Mood::normal},
      {at(16, 5, 0), 120, Mood::tired},     {at(16, 22, 59), 0, Mood::normal},
      {at(16, 23, 0), 0, Mood::sleepy},     {at(18, 16, 0), 119.9, Mood::cheerful},
      {at(18, 16, 0), 120, Mood::tired},    {at(18, 19, 0), 0, Mood::normal},
      {at(18, 15, 0), 0, Mood::cheerful},   {at(17, 16, 0), 0, Mood::normal},
      {at(16, 9, 59), 119, Mood::morning},  {at(16, 6, 0), 0, Mood::morning},
      {at(16, 10, 0), 0, Mood::normal},     {at(16, 3, 0), 600, Mood::sleepy},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MoodEngine::moodAt(c.at, c.minutes, zone), c.mood) << c.at.toString().toStdString() << " " << c.minutes;
  // The same instant seen from another zone: 03:00 there is 22:00 at UTC.
  EXPECT_EQ(MoodEngine::moodAt(at(16, 3, 0), 0, QTimeZone::utc()), Mood::normal);
}

// The session arrives in seconds and the rule takes minutes: 121 * 60 s gives 121 and tired, 119 *
// 60 s gives 119 and normal again. The mood is worked out anew at each tick, so tired does not
// stick.
TEST_F(MoodEngineTest, EachTickSetsTheMoodFromTheWorkSession) {
  auto engine = make();
  wall = at(16, 14);
  engine->tick();
  EXPECT_EQ(engine->mood(), Mood::normal);  // no session known: none at all
  sessionSeconds = 121 * 60;
  engine->tick();
  EXPECT_EQ(engine->mood(), Mood::tired);
  sessionSeconds = 119 * 60;
  engine->tick();
  EXPECT_EQ(engine->mood(), Mood::normal);
  EXPECT_EQ(minuteTicks.size(), 3u);
}

TEST_F(MoodEngineTest, IdleReactionsFollowTheMoodAndWaitWhileTheMascotIsBusy) {
  struct Case {
    QDateTime wall;
    bool free;
    std::vector<BotEmote> emotes;
    std::vector<QString> sounds;
  };
  // Friday 16:00 is cheerful and 23:30 is sleepy, the two moods here with a reaction; only the
  // yawn has a sound. The last two cases repeat both moods with a busy mascot.
  const Case cases[] = {
      {at(18, 16), true, {BotEmote::happy}, {}},
      {at(16, 23, 30), true, {BotEmote::yawn}, {"new-yawn"}},
      {at(16, 8), true, {}, {}},   // morning
      {at(16, 14), true, {}, {}},  // normal
      {at(18, 16), false, {}, {}},
      {at(16, 23, 30), false, {}, {}},
  };
  for (const Case& c : cases) {
    emotes.clear();
    sounds.clear();
    wall = c.wall;
    free = c.free;
    // The clock runs on from case to case, so each case needs a new engine whose first reaction is
    // counted from the present time.
    auto engine = make();
    engine->tick();
    EXPECT_TRUE(emotes.empty());  // not before ten minutes
    // Only the scheduler's clock moves. The wall time stays, so the mood is the same at both
    // ticks.
    clock.advance(MoodEngine::firstReaction);
    engine->tick();
    EXPECT_EQ(emotes, c.emotes) << c.wall.toString().toStdString();
    EXPECT_EQ(sounds, c.sounds);
    // Rescheduled 10 to 20 minutes ahead whether or not it reacted.
    const double next = engine->nextReaction() - clock.now();
    EXPECT_GE(next, 600);
    EXPECT_LE(next, 1200);
    // Stops one second short of the next reaction: with 900 s to go the clock moves 899 s, and the
    // tick must add no emote.
    clock.advance(next - 1);
    engine->tick();
    EXPECT_EQ(emotes.size(), c.emotes.size());
  }
}

TEST_F(MoodEngineTest, StartingTwiceMakesOneTimerAndOneFirstTick) {
  auto engine = make();
  engine->start();
  const QTimer* ticker = engine->ticker();
  ASSERT_NE(ticker, nullptr);
  engine->start();
  EXPECT_EQ(engine->ticker(), ticker);
  EXPECT_TRUE(ticker->isActive());
  EXPECT_EQ(ticker->interval(), 60000);
  // One read means that the first start() ticked at once and the second did not. The timer cannot
  // have added one, as the test runs no event loop in between.
  EXPECT_EQ(idleReads, 1);
}

TEST_F(MoodEngineTest, GreetsOnceAMorningAlsoAcrossRestarts) {
  wall = at(16, 7, 30);
  auto engine = make();
  engine->start();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].icon, "sun.max.fill");
  EXPECT_EQ(banners[0].text, "Good morning");
  EXPECT_EQ(banners[0].tint, "#F7B32B");
  EXPECT_EQ(banners[0].emote, BotEmote::yawn);
  EXPECT_DOUBLE_EQ(banners[0].duration, 5);
  // This stored date, not the engine's memory, is what keeps the second engine below from greeting
  // again.
  EXPECT_EQ(defaults.value("lastMorningGreeting"), CodexJSON("2026-12-16"));
  wall = at(16, 8);
  engine->tick();
  EXPECT_EQ(banners.size(), 1u);

  // A restart the same day greets no more; the next morning it does.
  engine = make();
  engine->tick();
  EXPECT_EQ(banners.size(), 1u);
  // The last minute in which a greeting is possible. The greeting hours run from 05:00 to before
  // 11:00, longer than the morning mood.
  wall = at(17, 10, 59);
  engine->tick();
  EXPECT_EQ(banners.size(), 2u);
  EXPECT_EQ(defaults.value("lastMorningGreeting"), CodexJSON("2026-12-17"));
}

TEST_F(MoodEngineTest, WaitsForTheUserAndForTheMorning) {
  auto engine = make();
  struct Step {
    QDateTime wall;
    std::optional<double> idle;
    bool greeted;
  };
  // One engine takes the steps in order. Idle for 60 s or more counts as away, and a greeting held
  // back is not recorded, or 07:32 would stay silent. An unreadable idle time counts as present.
  const Step steps[] = {
      {at(16, 4, 59), 0, false},   {at(16, 7, 30), 60, false}, {at(16, 7, 31), 600, false},
      {at(16, 7, 32), 59.5, true}, {at(17, 11, 0), 0, false},  {at(18, 5, 0), std::nullopt, true},
  };
  for (const Step& s : steps) {
    banners.clear();
    wall = s.wall;
    idle = s.idle;
    engine->tick();
    EXPECT_EQ(banners.size(), s.greeted ? 1u : 0u) << s.wall.toString().toStdString();
  }
}

TEST_F(MoodEngineTest, AStoredDayThatIsNotTextIsNoGreeting) {
  // The number 20261216 spells the same day and still does not count, since only text is compared.
  // The greeting then replaces the odd value with the date as text.
  for (const CodexJSON& stored : {CodexJSON(20261216), CodexJSON::object({{"day", "2026-12-16"}}), CodexJSON(true)}) {
    banners.clear();
    defaults.set("lastMorningGreeting", stored);
    wall = at(16, 7);
    make()->tick();
    EXPECT_EQ(banners.size(), 1u);
    EXPECT_EQ(defaults.value("lastMorningGreeting"), CodexJSON("2026-12-16"));
  }
}

TEST_F(MoodEngineTest, WhileTheAppRemovesItselfNothingIsGreetedOrRecorded) {
  removing = true;
  // At 07:00 with the user present a greeting would be due, so only the removal can hold it back.
  wall = at(16, 7);
  auto engine = make();
  engine->tick();
  EXPECT_TRUE(banners.empty());
  EXPECT_FALSE(defaults.contains("lastMorningGreeting"));
}
