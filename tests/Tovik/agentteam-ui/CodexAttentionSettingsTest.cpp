// The three attention toggles in the user's preferences.

#include "CodexAttentionSettings.h"

#include <gtest/gtest.h>

#include "UserDefaults.h"

TEST(CodexAttentionSettings, AFreshInstallationHasAllOffAndReadingWritesNothing) {
  MemoryUserDefaults defaults;
  CodexAttentionSettings settings(defaults);
  EXPECT_FALSE(settings.systemNotifications());
  EXPECT_FALSE(settings.sound());
  EXPECT_FALSE(settings.reminders());
  // Checked after the three reads, so a getter that stored its default would show up here as an
  // entry.
  EXPECT_TRUE(defaults.values().empty());
}

TEST(CodexAttentionSettings, EachAssignmentIsWrittenAtOnceAndReadBackAtTheNextStart) {
  MemoryUserDefaults defaults(CodexJSON::Object{{"codexAttentionReminders", CodexJSON("yes")}});
  {
    // The inner scope ends this object before the next one is built, so nothing it holds in memory
    // can answer for the store.
    CodexAttentionSettings settings(defaults);
    EXPECT_FALSE(settings.reminders());  // not a Boolean
    settings.sound.set(true);
    EXPECT_EQ(defaults.value("codexAttentionSound").boolValue(), true);
    settings.systemNotifications.set(false);  // unchanged, written all the same
    EXPECT_EQ(defaults.value("codexAttentionSystemNotifications").boolValue(), false);
  }
  // This object has just the store to go by: sound comes back true and system notifications false,
  // as written above.
  CodexAttentionSettings relaunched(defaults);
  EXPECT_TRUE(relaunched.sound());
  EXPECT_FALSE(relaunched.systemNotifications());
}
