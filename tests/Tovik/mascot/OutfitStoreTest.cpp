// The outfit counters: pets, minute ticks (used days, breaks, vibe minutes),
// the one banner of a newly earned outfit, loading and saving in the real
// preferences file, and the self-removal.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <filesystem>

#include "JsonFileUserDefaults.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "OutfitStore.h"
#include "UserDefaults.h"

namespace {

using Outfits::Stats;

struct Banner {
  QString icon, text, tint;
  BotEmote emote;
  double seconds;
  bool operator==(const Banner&) const = default;
};

// Runs one store on defaults in memory with a clock, music and removal state that the tests set.
// Pets arrive as notifications, minutes through minuteTick.
class OutfitStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<OutfitStore> makeStore(UserDefaults& store) {
    return std::make_unique<OutfitStore>(OutfitStore::Services{
        .defaults = &store,
        .notifications = &center,
        .choice = &choice,
        .now = [this] { return now; },
        .musicPlaying = [this] { return music; },
        .isRemoving = [this] { return removing; },
        .showBanner = [this](const QString& icon, const QString& text, const QString& tint, BotEmote emote,
                             double seconds) { banners.push_back({icon, text, tint, emote, seconds}); },
        .playSound = [this](const QString& name) { sounds << name; },
    });
  }
  // Made on first use, so a test can put starting counters into the defaults beforehand. After
  // store_.reset() the next call builds a new store on the same defaults, as a restart would.
  OutfitStore& store() {
    if (!store_) store_ = makeStore(defaults);
    return *store_;
  }
  void pet(int times = 1) {
    // The store must exist before the first post, or nobody would be listening and that pet would
    // be lost.
    store();
    for (int i = 0; i < times; ++i) center.post(NotificationName::tovikPetted);
  }
  // The date does not advance between these ticks, so all of them fall on the same calendar day.
  void ticks(int count, double idle) {
    for (int i = 0; i < count; ++i) store().minuteTick(idle, now);
  }
  void storeStats(const Stats& s) { defaults.set(OutfitStore::statsKey, OutfitStore::encodeStats(s)); }

  MemoryUserDefaults defaults;
  NotificationCenter center;
  Published<QString> choice{QStringLiteral("auto")};
  QDateTime now{QDate(2026, 3, 7), QTime(10, 0)};
  bool music = false, removing = false;
  std::vector<Banner> banners;
  QStringList sounds;
  // Declared last so that it is destroyed first, while the defaults, center and choice it points
  // to still exist.
  std::unique_ptr<OutfitStore> store_;
};

TEST_F(OutfitStoreTest, ThePetThatEarnsTheBowAnnouncesItOnce) {
  // The members are pets, daysUsed, vibeMinutes and breaks in that order. With 24 pets the next
  // one reaches the bow's goal of 25; the pet after that finds the bow already earned and
  // announces nothing.
  storeStats({24, 0, 0, 0});
  pet();
  EXPECT_EQ(store().stats().pets, 25);
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0], (Banner{"sparkles", "New outfit: Bow", "#F7B32B", BotEmote::proud, 5}));
  EXPECT_EQ(sounds, QStringList{"new-proud"});
  pet();
  EXPECT_EQ(store().stats().pets, 26);
  EXPECT_EQ(banners.size(), 1u);
  EXPECT_EQ(sounds.size(), 1);
  // Saved as an object of exactly the four members.
  EXPECT_EQ(defaults.value("outfitStats"),
            CodexJSON({{"pets", 26}, {"daysUsed", 0}, {"vibeMinutes", 0}, {"breaks", 0}}));
}

TEST_F(OutfitStoreTest, EachCounterAnnouncesItsOutfitByTitle) {
  // Only the vibe minutes cross a goal, from 59 to 60. Breaks stay at 9, one short of the crown,
  // and the first used day is far from the 7 for the sunglasses.
  storeStats({0, 0, 59, 9});
  now = QDateTime(QDate(2026, 3, 8), QTime(9, 0));
  music = true;
  ticks(1, 10);  // an active minute with music: a vibe minute and a used day
  EXPECT_EQ(store().stats(), (Stats{0, 1, 60, 9}));
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].text, "New outfit: Party hat");
}

// Idle time falls into three bands: under 60 s is an active minute, from 300 s the user is away,
// and in between nothing changes. Going away sets the active minutes back to 0 and counts a break
// only if there were at least 20.
TEST_F(OutfitStoreTest, BreaksCountAfterTwentyActiveMinutesAndOncePerAbsence) {
  // The expected values are those after the last of the `count` ticks.
  struct Step {
    int count;
    double idle;
    int64_t breaks;
    int activeMinutes;
    // Marks the absence, not a counted break: it is also true after 19 active minutes, where
    // breaks stays 0.
    bool inBreak;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"20 active then away counts one break, further away ticks none",
       {{20, 10, 0, 20, false}, {1, 400, 1, 0, true}, {5, 400, 1, 0, true}}},
      {"the next break needs 20 more active minutes",
       {{20, 10, 0, 20, false}, {1, 400, 1, 0, true}, {20, 10, 1, 20, false}, {1, 300, 2, 0, true}}},
      {"19 active minutes are not enough, and start again from 0",
       {{19, 10, 0, 19, false}, {1, 300, 0, 0, true}, {1, 59.9, 0, 1, false}}},
      {"idle from 60 to under 300 s counts nothing",
       {{5, 10, 0, 5, false}, {3, 120, 0, 5, false}, {1, 60, 0, 5, false}, {1, 299.9, 0, 5, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the old store with its counters in memory before the defaults are emptied; the next
    // store() call then starts from zeros.
    store_.reset();
    defaults = MemoryUserDefaults();
    for (const Step& step : c.steps) {
      ticks(step.count, step.idle);
      EXPECT_EQ(store().stats().breaks, step.breaks);
      EXPECT_EQ(store().activeMinutesSinceBreak(), step.activeMinutes);
      EXPECT_EQ(store().inBreak(), step.inBreak);
    }
  }
}

TEST_F(OutfitStoreTest, MusicCountsVibeMinutesWhateverTheIdleTime) {
  music = true;
  // One idle time from each band, active, in between and away, and each adds a minute. The tick
  // without music adds none, so the total is 3.
  for (double idle : {0.0, 120.0, 900.0}) ticks(1, idle);
  music = false;
  ticks(1, 0);
  EXPECT_EQ(store().stats().vibeMinutes, 3);
}

TEST_F(OutfitStoreTest, OneUsedDayPerCalendarDayWithAnActiveMinute) {
  // Two minutes before midnight, so the next date comes only three minutes later and still counts
  // as a second day: days go by date, not by 24 hours.
  now = QDateTime(QDate(2026, 3, 7), QTime(23, 58));
  ticks(1, 400);  // away: no day
  EXPECT_EQ(store().stats().daysUsed, 0);
  // An away tick must not mark the day either, or the active ticks that follow would find it
  // already counted.
  EXPECT_FALSE(defaults.contains("outfitLastActiveDay"));
  ticks(2, 10);
  EXPECT_EQ(store().stats().daysUsed, 1);
  now = QDateTime(QDate(2026, 3, 8), QTime(0, 1));
  ticks(3, 10);
  EXPECT_EQ(store().stats().daysUsed, 2);
  EXPECT_EQ(*defaults.value("outfitLastActiveDay").stringValue(), "2026-03-08");

  // A restart on the same day counts nothing new.
  store_.reset();
  // The new store reads 2026-03-08 as the last active day, so an active tick on that date leaves
  // the count at 2.
  ticks(1, 10);
  EXPECT_EQ(store().stats().daysUsed, 2);
}

TEST_F(OutfitStoreTest, WhileTheAppRemovesItselfPetsStayInMemoryAndTicksDoNothing) {
  storeStats({24, 0, 0, 0});
  removing = true;
  pet();
  EXPECT_EQ(store().stats().pets, 25);
  // The stored value stays at 24 while memory holds 25. The goal is crossed, yet no banner or
  // sound follows.
  EXPECT_EQ(OutfitStore::decodeStats(defaults.value("outfitStats")).pets, 24);
  EXPECT_TRUE(banners.empty());
  EXPECT_TRUE(sounds.isEmpty());
  music = true;
  // Without the removal these ticks would count a used day, 31 vibe minutes and, after 30 active
  // minutes, a break.
  ticks(30, 10);
  ticks(1, 400);
  EXPECT_EQ(store().stats(), (Stats{25, 0, 0, 0}));
  EXPECT_EQ(store().activeMinutesSinceBreak(), 0);
  EXPECT_FALSE(defaults.contains("outfitLastActiveDay"));
}

TEST_F(OutfitStoreTest, WornOutfitReadsTheChoiceAndTodaysDate) {
  // Ten pets leave the bow locked, so the season's hat is worn instead, and on 2 November nothing.
  // The 15 pets below make 25, and the bow shows without a new choice or a tick.
  storeStats({10, 0, 0, 0});
  choice.set("bow");
  now = QDateTime(QDate(2026, 10, 20), QTime(12, 0));
  EXPECT_EQ(store().current(), Outfit::pumpkin);
  now = QDateTime(QDate(2026, 11, 2), QTime(12, 0));
  EXPECT_EQ(store().current(), std::nullopt);
  pet(15);
  EXPECT_EQ(store().current(), Outfit::bow);
}

// Decoding is all or nothing: one missing, fractional, textual or oversized member zeroes all
// four. A whole number written as 3.0 passes and an extra member is ignored. 9223372036854775808
// is 2^63, one more than a signed 64-bit integer holds.
TEST(OutfitStatsDecoding, AnythingButTheFourIntegersReadsAsZeros) {
  struct Case {
    const char* stored;
    Stats stats;
  };
  const Case cases[] = {
      {R"({"pets":30,"daysUsed":2,"vibeMinutes":61,"breaks":4})", {30, 2, 61, 4}},
      {R"({"pets":3.0,"daysUsed":2,"vibeMinutes":0,"breaks":0,"later":"kept"})", {3, 2, 0, 0}},
      {R"({"pets":30,"daysUsed":2})", {}},
      {R"({"pets":2.5,"daysUsed":2,"vibeMinutes":0,"breaks":0})", {}},
      {R"({"pets":1e30,"daysUsed":2,"vibeMinutes":0,"breaks":0})", {}},
      {R"({"pets":9223372036854775808,"daysUsed":2,"vibeMinutes":0,"breaks":0})", {}},
      {R"({"pets":"30","daysUsed":2,"vibeMinutes":0,"breaks":0})", {}},
      {R"("eyJwZXRzIjozMH0=")", {}},
      {R"([30,2,0,0])", {}},
      {R"(2.5)", {}},
      {R"(null)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(OutfitStore::decodeStats(CodexJSON::decode(c.stored)), c.stats);
  }
}

// The preferences file itself, in a temporary home: a stored value the store
// cannot read loads as zeros, stays until the next change, and a pet writes
// the four members again.
TEST(OutfitStoreInPreferencesFile, UnreadableStatsLoadAsZerosAndAPetRewritesThem) {
  for (const char* bad : {R"("thirty")", R"([30,2])", R"({"pets":30,"daysUsed":2})", "2.5", "1e30"}) {
    SCOPED_TRACE(bad);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The standard path depends on the environment, so both variables are changed before it is
    // asked for. The check below ends the test if the path still lies outside the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    const std::string path = JsonFileUserDefaults::standardPath();
    ASSERT_TRUE(QString::fromStdString(path).startsWith(home.path()));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(path) << R"({"outfitChoice":"bow","outfitStats":)" << bad << "}";

    JsonFileUserDefaults file(path);
    NotificationCenter center;
    OutfitStore::Services services;
    services.defaults = &file;
    services.notifications = &center;
    OutfitStore store(services);
    EXPECT_EQ(store.stats(), Stats{});
    // An away tick without music changes no counter, so the flush must leave the unreadable value
    // as it was.
    store.minuteTick(400, QDateTime::currentDateTime());  // nothing to save
    ASSERT_TRUE(file.flush());
    // A second object reads the file again, so the check sees what is on disk and not what `file`
    // holds in memory.
    EXPECT_EQ(JsonFileUserDefaults(path).value("outfitStats"), CodexJSON::decode(bad));

    center.post(NotificationName::tovikPetted);
    ASSERT_TRUE(file.flush());
    const JsonFileUserDefaults reread(path);
    EXPECT_EQ(reread.value("outfitStats"),
              CodexJSON({{"pets", 1}, {"daysUsed", 0}, {"vibeMinutes", 0}, {"breaks", 0}}));
    // The rewrite touches only the counters; the other key in the file survives.
    EXPECT_EQ(*reread.value("outfitChoice").stringValue(), "bow");
  }
}

}  // namespace
