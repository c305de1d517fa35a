// The books of the desktop notifications: identifiers handed out for pending
// notices, and which of them to withdraw.

#include "CodexNotificationRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CodexAttentionNotice notice(const QString& id) { return {id, "R1", QString("W1"), "Needs your approval", "x", "/p", std::nullopt, false}; }

// The tests don't rely on the order in which synchronize() returns identifiers, so both sides are
// sorted before they are compared.
std::vector<QString> sorted(std::vector<QString> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(CodexNotificationRegistry, HandsOutANewIdentifierPerRegistrationOnlyForPendingNoticesWhilePresenting) {
  CodexNotificationRegistry registry;
  EXPECT_FALSE(registry.registerNotice(notice("a")));  // presenting not allowed yet
  // synchronize() both sets the pending notices and allows presenting; registration needs the two
  // together, which is why "b" is still refused after this call.
  registry.synchronize({notice("a")}, true);
  EXPECT_FALSE(registry.registerNotice(notice("b")));
  EXPECT_TRUE(registry.posted.empty());

  // The same notice registered twice gets two identifiers, and the first stays valid next to the
  // second.
  const auto first = registry.registerNotice(notice("a"));
  const auto second = registry.registerNotice(notice("a"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(first->startsWith("tovik.attention."));
  // The prefix "tovik.attention." is 16 characters long, so mid(16) is the unique part, which must
  // already be in upper case.
  EXPECT_EQ(first->mid(16), first->mid(16).toUpper());
  EXPECT_EQ(registry.notice(*first), notice("a"));
  EXPECT_TRUE(registry.contains(*second));
  EXPECT_FALSE(registry.contains("tovik.attention.never-given"));
}

TEST(CodexNotificationRegistry, WithdrawsWhatStoppedWaitingAndEverythingWhenPresentingStops) {
  CodexNotificationRegistry registry;
  registry.synchronize({notice("a"), notice("b")}, true);
  const QString a1 = *registry.registerNotice(notice("a"));
  const QString a2 = *registry.registerNotice(notice("a"));
  const QString b = *registry.registerNotice(notice("b"));

  // Dropping "a" from the pending list returns both of its identifiers, not just the latest, and
  // leaves the one for "b" alone.
  EXPECT_EQ(sorted(registry.synchronize({notice("b")}, true)), sorted({a1, a2}));
  EXPECT_FALSE(registry.contains(a1));
  EXPECT_TRUE(registry.contains(b));

  // "b" is still pending here; the false flag alone is enough to withdraw it.
  EXPECT_EQ(registry.synchronize({notice("b")}, false), std::vector<QString>{b});
  EXPECT_TRUE(registry.posted.empty());
  EXPECT_FALSE(registry.registerNotice(notice("b")));
  // The previous call emptied the books, so a repeated stop has nothing left to withdraw.
  EXPECT_TRUE(registry.synchronize({}, false).empty());
}

TEST(CodexNotificationRegistry, TheFirstOfARepeatedIdIsKept) {
  CodexNotificationRegistry registry;
  CodexAttentionNotice later = notice("a");
  later.message = "later";
  // The two notices share the id "a" and differ in their message, so the comparison below tells
  // which of them was kept.
  registry.synchronize({notice("a"), later}, true);
  EXPECT_EQ(registry.pending.at("a"), notice("a"));
}
