// The resting wing's team: robots, "+N", the spoken label and the badge.

#include <gtest/gtest.h>

#include "CodexCompactStrip.h"

namespace {

// The role doubles as the id, so a robot can be checked by the same name that the spoken label
// uses.
CodexWorker worker(const std::string& role, CodexWorkerPhase phase) {
  CodexWorker w;
  w.id = role;
  w.role = role;
  w.phase = phase;
  return w;
}

// Which optional is set decides what a lone notice opens: a worker id gives a worker review, an
// approval id a lead review, and neither leads to opening Codex with the root id "R1".
CodexAttentionNotice notice(std::optional<QString> worker, std::optional<QString> approval) {
  CodexAttentionNotice n;
  n.rootID = "R1";
  n.workerID = std::move(worker);
  n.mainApprovalID = std::move(approval);
  return n;
}

}  // namespace

TEST(CodexCompactStrip, OneTwoOrOneAndACount) {
  using P = CodexWorkerPhase;
  // An empty team gives no value at all, not a strip with nothing shown.
  EXPECT_FALSE(CodexCompactStrip::workers({}));

  auto one = CodexCompactStrip::workers({worker("a", P::working)});
  EXPECT_EQ(one->shown.size(), 1U);
  EXPECT_EQ(one->more, 0);
  EXPECT_DOUBLE_EQ(one->robotWidth, 100.0 / 3);

  auto two = CodexCompactStrip::workers({worker("a", P::working), worker("b", P::queued)});
  EXPECT_EQ(two->shown.size(), 2U);
  // The negative spacing makes the robots overlap: 20 + 20 - 6 = 34 points for the pair.
  EXPECT_EQ(two->spacing, -6);
  EXPECT_EQ(two->robotWidth, 20);

  auto five = CodexCompactStrip::workers({worker("w1", P::approval), worker("w2", P::approval),
                                          worker("w3", P::working), worker("w4", P::thinking),
                                          worker("w5", P::queued)});
  // With five workers a single robot stays and the rest become the count, 1 + 4 = 5. The ASSERT
  // keeps the index below from reaching into an empty list.
  ASSERT_EQ(five->shown.size(), 1U);
  EXPECT_EQ(five->shown[0].id, "w1");
  EXPECT_EQ(five->more, 4);
  // The label still names the workers hidden behind "+4", in the order they were given.
  EXPECT_EQ(five->spokenLabel,
            "w1, Needs approval; w2, Needs approval; w3, Working; w4, Thinking; w5, Queued");
}

TEST(CodexCompactStrip, TheBadgeAndWhatItsTapOpens) {
  using Kind = CodexCompactStrip::Tap::Kind;
  struct Case {
    const char* name;
    std::vector<CodexAttentionNotice> pending;
    bool beside;
    const char* symbol;
    const char* text;
    const char* spoken;
    Kind opens;
    const char* id;
  };
  // Twelve is past one digit: the drawn text stops at "9+" while the spoken name keeps the exact
  // number.
  const std::vector<CodexAttentionNotice> twelve(12, notice("W", std::nullopt));
  const Case cases[] = {
      {"lead approval", {notice(std::nullopt, "M1")}, false, "exclamationmark", "", "1 pending requests",
       Kind::reviewMain, "M1"},
      {"worker", {notice("W1", std::nullopt)}, true, "exclamationmark", "", "1 pending requests", Kind::reviewWorker,
       "W1"},
      {"hook review", {notice(std::nullopt, std::nullopt)}, false, "questionmark", "",
       "1 recent permission reviews", Kind::openCodex, "R1"},
      {"two", {notice(std::nullopt, std::nullopt), notice("W", std::nullopt)}, false, "", "2", "2 pending requests",
       Kind::openTeam, ""},
      {"twelve", twelve, false, "", "9+", "12 pending requests", Kind::openTeam, ""},
  };
  // A lone notice shows a symbol and no text; several show a count and no symbol, and their tap
  // opens the team without an id, even when the notices are of different kinds.
  for (const Case& c : cases) {
    auto b = CodexCompactStrip::badge(c.pending, c.beside);
    // badge() returns an optional, so this stops the test before the lines below read through an
    // empty one.
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->diameter, c.beside ? 13 : 20) << c.name;
    EXPECT_EQ(b->symbol, c.symbol) << c.name;
    EXPECT_EQ(b->text, c.text) << c.name;
    EXPECT_EQ(b->accessibleName, c.spoken) << c.name;
    auto t = CodexCompactStrip::tap(c.pending);
    EXPECT_EQ(t->kind, c.opens) << c.name;
    EXPECT_EQ(t->id, c.id) << c.name;
  }
  EXPECT_FALSE(CodexCompactStrip::badge({}, false));
}
