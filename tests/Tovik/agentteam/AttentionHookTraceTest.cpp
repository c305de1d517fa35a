/*
 * Feeds hook events into an in-memory trace store and reads them back as turns or as JSON. The
 * store groups events by root and, inside a root, by turn. The tests pin down how events are
 * counted, how far counters and lists may grow, and which turn accepts a manual status. Each test
 * builds its own store, so no counts carry over.
 */
#include "AttentionHookTrace.h"

#include <gtest/gtest.h>

namespace {

const std::optional<std::string> none;

}  // namespace

TEST(AttentionHookTraces, CountsEventsAndDropReasons) {
  AttentionHookTraces traces;
  traces.record("root", "t1", true, true, none, 10);
  traces.record("root", "t1", true, false, std::string("tool"), 11);
  traces.record("root", "t1", true, false, std::string("bogus"), 12);
  // A missing reason and the unknown "bogus" both count as "metadata", which gives 2. The last
  // event below is a completion, so its "input" drop adds to the drops but not to the four
  // permission events.
  traces.record("root", "t1", true, false, none, 13);
  traces.record("root", "t1", false, true, none, 14);
  traces.record("root", "t1", false, false, std::string("input"), 15);

  ASSERT_EQ(traces.of("root").size(), 1u);
  EXPECT_EQ(traces.json("root"), CodexJSON::array({CodexJSON{
                                     {"turn", "t1"},
                                     {"permissionEvents", 4},
                                     {"usablePermissionEvents", 1},
                                     {"completionEvents", 2},
                                     {"dropped", CodexJSON{{"tool", 1}, {"metadata", 2}, {"input", 1}}},
                                     {"lastReceived", 15},
                                     {"manualStatus", nullptr},
                                 }}));
  EXPECT_EQ(traces.json("nobody"), CodexJSON::array());
}

TEST(AttentionHookTraces, CountsStopAtTenThousand) {
  AttentionHookTraces traces;
  // 10005 rounds go five past the cap; the counters must stay at 10000 instead of growing on.
  for (int i = 0; i < 10005; ++i) {
    traces.record("root", "t1", true, false, std::string("turn"), i);
    traces.record("root", "t1", false, true, none, i);
  }
  const AttentionHookTrace& trace = traces.of("root").back();
  EXPECT_EQ(trace.permissionEvents, 10000);
  EXPECT_EQ(trace.completionEvents, 10000);
  EXPECT_EQ(trace.dropped.at("turn"), 10000);
}

TEST(AttentionHookTraces, KeepsEightTurnsAndTwentyFourRoots) {
  AttentionHookTraces traces;
  // Nine turns are one more than a root keeps, so "t1" falls out at the front.
  for (int turn = 1; turn <= 9; ++turn) traces.record("root", "t" + std::to_string(turn), true, true, none, turn);
  ASSERT_EQ(traces.of("root").size(), 8u);
  EXPECT_EQ(traces.of("root").front().turn, "t2");
  EXPECT_EQ(traces.of("root").back().turn, "t9");

  // Root "r5" holds the oldest last event once "root" has moved on.
  for (int i = 0; i < 23; ++i) traces.record("r" + std::to_string(i), "t", true, true, none, i == 5 ? 0.5 : 100 + i);
  EXPECT_EQ(traces.rootCount(), 24u);
  // The 25th root pushes out the one whose last event is oldest: "r5" at 0.5, before "root" at 9.
  traces.record("newcomer", "t", false, true, none, 200);
  EXPECT_EQ(traces.rootCount(), 24u);
  EXPECT_TRUE(traces.of("r5").empty());
  EXPECT_FALSE(traces.of("newcomer").empty());
}

TEST(AttentionHookTraces, ManualStatusOnlyForTheLastTurn) {
  AttentionHookTraces traces;
  traces.record("root", "t1", true, true, none, 1);
  traces.record("root", "t2", true, true, none, 2);
  // "t1" is no longer the last turn and "other" has no turns, so neither call may leave a status
  // on "t2".
  traces.setManualStatus("root", "t1", "ready");
  traces.setManualStatus("other", "t2", "ready");
  EXPECT_FALSE(traces.of("root").back().manualStatus);
  traces.setManualStatus("root", "t2", "disabled");
  EXPECT_EQ(traces.of("root").back().manualStatus, "disabled");
  EXPECT_EQ(traces.of("root").back().json()["manualStatus"], CodexJSON("disabled"));
}
