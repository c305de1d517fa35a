// The break reminder on a fake monotonic clock and a fake idle time.

#include <gtest/gtest.h>

#include "BreakReminder.h"
#include "ManualScheduler.h"

namespace {

// Stands in for the app around the reminder. The callbacks made here hold a pointer to the harness
// and read its fields at the time of each call, so a test can change them midway; the harness must
// outlive the reminder and stay in place.
struct Harness {
  BreakReminder make() {
    return BreakReminder({.scheduler = &clock,
                          .readIdleSeconds = [this](auto reply) { reply(idle); },
                          .enabled = [this] { return enabled; },
                          .interval = [this] { return interval; },
                          .show = [this](const NotchBanner& b, BotEmote e, double s) { shown.push_back({b, e, s}); },
                          .play = [this](const QString& name) { sounds.push_back(name); }});
  }
  struct Shown {
    NotchBanner banner;
    BotEmote emote;
    double seconds;
  };

  ManualScheduler clock;
  // Zero means the user is active now; no value means the idle time could not be read.
  std::optional<double> idle = 0;
  bool enabled = true;
  double interval = 3000;
  std::vector<Shown> shown;
  std::vector<QString> sounds;
};

}  // namespace

TEST(BreakReminder, RemindsAtTheFirstCheckPastTheIntervalAndStartsANewSession) {
  Harness h;
  BreakReminder reminder = h.make();
  const double started = h.clock.now();
  reminder.start();
  // A second start() must not add a second timer, which the pending count of 1 proves.
  reminder.start();
  EXPECT_EQ(h.clock.pendingCount(), 1);
  EXPECT_EQ(reminder.logic.sessionStart, started);
  h.clock.advance(2999);
  EXPECT_TRUE(h.shown.empty());
  // Checks come every 30 s, so 2999 s ends after the one at 2970. This reaches 3030, past the
  // check at 3000.
  h.clock.advance(31);  // the check at 3000
  ASSERT_EQ(h.shown.size(), 1u);
  EXPECT_EQ(h.shown[0].banner.text, "Take a break");
  EXPECT_EQ(h.shown[0].banner.icon, "cup.and.saucer.fill");
  EXPECT_EQ(h.shown[0].banner.tintHex, "#F7B32B");
  EXPECT_EQ(h.shown[0].emote, BotEmote::yawn);
  EXPECT_EQ(h.shown[0].seconds, 8);
  EXPECT_EQ(h.sounds, std::vector<QString>{"new-yawn"});
  EXPECT_EQ(reminder.logic.sessionStart, started + 3000);
  EXPECT_EQ(reminder.sessionSeconds(), 30);  // the mood sees the new session
  // Now at 6030 s: the session begun at 3000 is a full interval old at the check at 6000.
  h.clock.advance(3000);
  EXPECT_EQ(h.shown.size(), 2u);
}

TEST(BreakReminder, FiveMinutesAwayEndTheSessionAndUnknownIdleCountsAsWork) {
  struct Case {
    const char* what;
    std::optional<double> idle;
    bool sessionGoesOn;
  };
  const std::vector<Case> cases{
      {"idle 299 s", 299, true},
      {"idle 300 s", 300, false},
      {"idle unknown", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Harness h;
    BreakReminder reminder = h.make();
    reminder.start();
    const double started = *reminder.logic.sessionStart;
    h.clock.advance(2970);
    h.idle = c.idle;
    h.clock.advance(30);  // the check at 3000
    h.idle = 0;
    EXPECT_EQ(h.shown.size(), c.sessionGoesOn ? 1u : 0u) << c.what;
    // The same start for two reasons: either the reminder was shown and began a new session, or
    // 300 s of idle time ended the old one at this check.
    EXPECT_EQ(*reminder.logic.sessionStart, started + 3000) << c.what;
    // Stops at 5990 s, just before the check at 6000 that could remind again.
    h.clock.advance(2990);
    EXPECT_EQ(h.shown.size(), c.sessionGoesOn ? 1u : 0u) << c.what << ": no reminder within an interval of the return";
  }
}

TEST(BreakReminder, SwitchedOffTheSessionRunsOnAndTheIntervalIsReadAtEachCheck) {
  Harness h;
  BreakReminder reminder = h.make();
  h.enabled = false;
  reminder.start();
  const double started = *reminder.logic.sessionStart;
  h.clock.advance(4000);
  EXPECT_TRUE(h.shown.empty());
  EXPECT_EQ(*reminder.logic.sessionStart, started);
  EXPECT_EQ(reminder.sessionSeconds(), 4000);
  h.enabled = true;
  // The check at 4020 s finds the session overdue, reminds, and starts the next session there.
  h.clock.advance(30);
  EXPECT_EQ(h.shown.size(), 1u);  // at once, the interval having passed

  h.interval = 5400;
  // Reaches 7060 s. At the last check, 7050, the session is 3030 s old: past the earlier interval
  // of 3000 but short of 5400.
  h.clock.advance(3030);
  EXPECT_EQ(h.shown.size(), 1u);
  h.interval = 1800;  // shorter than the session so far: at the next check
  h.clock.advance(30);
  EXPECT_EQ(h.shown.size(), 2u);
}

TEST(BreakReminder, NoSessionBeforeTheFirstCheck) {
  Harness h;
  BreakReminder reminder = h.make();
  EXPECT_EQ(reminder.logic.sessionStart, std::nullopt);
  EXPECT_EQ(reminder.sessionSeconds(), 0);
}
