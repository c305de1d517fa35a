/*
 * Pins down the island's fixed vocabulary: the text names of its modes, pages, mascot states and
 * emotes, the page flags, the layout table, the target sizes and the mascot's own task. Most
 * checks walk an expected table, or the `allCases` list, and compare each entry with what the
 * lookup functions return. The tables are written out by hand, so adding, renaming or reordering a
 * case means changing them here as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "AgentTask.h"
#include "BotEmote.h"
#include "BotState.h"
#include "IslandConst.h"
#include "IslandMode.h"
#include "IslandView.h"

TEST(IslandVocabulary, RawValuesAreTheCaseNamesInDeclaredOrder) {
  const std::vector<std::string> modes{"hidden", "compact", "expanded"};
  const std::vector<std::string> views{"overview",  "empty",      "confused",     "upload", "uploading", "choose",
                                       "mail",      "note",       "settings",     "greeting", "nowPlaying", "upNext",
                                       "clipboard", "teleprompter", "agents",     "attention", "update"};
  const std::vector<std::string> states{"idle",     "working", "thinking", "searching", "approval",
                                        "question", "error",   "finished", "sleeping",  "dizzy"};
  const std::vector<std::string> emotes{"love", "surprised", "proud", "wink", "yawn", "happy", "annoyed"};

  // Takes each enum's list and its two conversions, and checks both directions for every name. The
  // sizes are asserted first because the loop indexes `cases` by the position in `names`; a
  // mismatch leaves this lambda, and the remaining enums are still checked.
  auto check = [](const auto& cases, const std::vector<std::string>& names, auto raw, auto parse) {
    ASSERT_EQ(cases.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(raw(cases[i]), names[i]);
      EXPECT_EQ(parse(names[i]), cases[i]) << names[i];
    }
  };
  check(IslandModes::allCases, modes, IslandModes::rawValue, IslandModes::fromRawValue);
  check(IslandViews::allCases, views, IslandViews::rawValue, IslandViews::fromRawValue);
  check(BotStates::allCases, states, BotStates::rawValue, BotStates::fromRawValue);
  check(BotEmotes::allCases, emotes, BotEmotes::rawValue, BotEmotes::fromRawValue);
  // "surprised" has nine letters, so the returned text must carry no terminator or padding in its
  // length.
  EXPECT_EQ(BotEmotes::rawValue(BotEmote::surprised).size(), 9u);
}

TEST(IslandVocabulary, TextThatNamesNoCaseGivesNothing) {
  // Matching is exact: another letter case, a trailing space or empty text finds no page.
  for (const char* text : {"Overview", "OVERVIEW", "overview ", "", "nowplaying", "hookExpand"})
    EXPECT_FALSE(IslandViews::fromRawValue(text)) << text;
  EXPECT_FALSE(IslandModes::fromRawValue("Compact"));
  EXPECT_FALSE(BotStates::fromRawValue("Idle"));
  // The beginning of a name, here one letter short of "surprised", is not enough.
  EXPECT_FALSE(BotEmotes::fromRawValue("surprise"));
}

TEST(IslandVocabulary, PageFlags) {
  // Going through all pages also proves that those not named below return false for both flags.
  for (IslandView v : IslandViews::allCases) {
    const bool home = v == IslandView::overview || v == IslandView::empty || v == IslandView::nowPlaying ||
                      v == IslandView::upNext;
    const bool staysOpen = v == IslandView::mail || v == IslandView::teleprompter || v == IslandView::attention;
    EXPECT_EQ(IslandViews::isHome(v), home) << IslandViews::rawValue(v);
    EXPECT_EQ(IslandViews::staysOpenWithoutPointer(v), staysOpen) << IslandViews::rawValue(v);
  }
}

TEST(IslandVocabulary, LayoutTableHasEveryPageRow) {
  struct Row {
    IslandView view;
    double height, botX;
    // Empty means that the page sets no vertical position and the mascot is centred.
    std::optional<double> botY;
    double diameter;
  };
  const std::vector<Row> expected{
      {IslandView::overview, 160, 54, {}, 46},     {IslandView::empty, 160, 70, {}, 62},
      {IslandView::confused, 160, 76, {}, 66},     {IslandView::upload, 160, 54, 96, 46},
      {IslandView::uploading, 160, 46, 110, 20},   {IslandView::choose, 160, 54, 96, 46},
      {IslandView::mail, 246, 54, {}, 46},         {IslandView::note, 160, 60, {}, 50},
      {IslandView::settings, 160, 54, {}, 46},     {IslandView::greeting, 150, 260, 90, 0},
      {IslandView::nowPlaying, 160, 54, {}, 46},   {IslandView::upNext, 160, 54, {}, 46},
      {IslandView::clipboard, 160, 54, {}, 46},    {IslandView::teleprompter, 160, 54, {}, 0},
      {IslandView::agents, 160, 54, {}, 46},       {IslandView::attention, 160, 54, {}, 46},
      {IslandView::update, 160, 54, {}, 46},
  };
  // A page added to the enum without a row above fails here, before the rows are compared.
  ASSERT_EQ(expected.size(), IslandViews::allCases.size());
  for (const Row& r : expected) {
    const ViewLayout& row = IslandConst::viewLayout(r.view);
    SCOPED_TRACE(IslandViews::rawValue(r.view));
    EXPECT_EQ(row.height, r.height);
    EXPECT_EQ(row.botX, r.botX);
    EXPECT_EQ(row.botY, r.botY);
    EXPECT_EQ(row.botDiameter, r.diameter);
  }
  // Without botY the mascot sits in the middle of the content area.
  EXPECT_EQ(IslandConst::viewLayout(IslandView::overview).resolvedBotY(), (160 - 52) / 2.0 + 42);
  // The height less 52 is halved and 42 added: 97 + 42 = 139 for mail, against 54 + 42 = 96 for a
  // 160-point page.
  EXPECT_EQ(IslandConst::viewLayout(IslandView::mail).resolvedBotY(), (246 - 52) / 2.0 + 42);
  // A given botY is returned as it is. For this page it equals the centred value; greeting's 90
  // would differ from its centred 91.
  EXPECT_EQ(IslandConst::viewLayout(IslandView::upload).resolvedBotY(), 96);
}

TEST(IslandVocabulary, TargetSizeByModeAndPage) {
  struct Case {
    IslandMode mode;
    IslandView view;
    double w, h;
  };
  // Hidden returns the size passed in, compact widens it to 280 and keeps its height, and expanded
  // ignores it: 520 wide, with the height from the page's layout row. The page therefore matters
  // only when expanded.
  const std::vector<Case> cases{
      {IslandMode::hidden, IslandView::mail, 188, 38},       {IslandMode::hidden, IslandView::overview, 188, 38},
      {IslandMode::compact, IslandView::mail, 280, 38},      {IslandMode::compact, IslandView::greeting, 280, 38},
      {IslandMode::expanded, IslandView::overview, 520, 160}, {IslandMode::expanded, IslandView::mail, 520, 246},
      {IslandMode::expanded, IslandView::greeting, 520, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(IslandModes::rawValue(c.mode)) + " " + std::string(IslandViews::rawValue(c.view)));
    EXPECT_EQ(islandTargetSize(c.mode, c.view, 188, 38), QSizeF(c.w, c.h));
  }
}

TEST(AgentTask, TheMascotsOwnTask) {
  const AgentTask& t = AgentTask::tovik();
  EXPECT_EQ(t.id, "tovik");
  EXPECT_EQ(t.name, "Tovik");
  EXPECT_EQ(t.color, "#F5F6F8");
  EXPECT_EQ(t.state, BotState::idle);
  EXPECT_EQ(t.stepIndex, 0);
  EXPECT_TRUE(t.steps.isEmpty());
  EXPECT_TRUE(t.isIntegration);
  EXPECT_FALSE(t.emote);
  EXPECT_FALSE(t.miniEye);
}

TEST(AgentTask, EqualityComparesEveryField) {
  const AgentTask base = AgentTask::tovik();
  // Each entry sets one field to a value the base task does not have, so an inequality can come
  // from that field alone. A field added to AgentTask needs an entry here, or this test will not
  // notice when the comparison leaves it out.
  std::vector<std::function<void(AgentTask&)>> changes{
      [](AgentTask& t) { t.id = "x"; },          [](AgentTask& t) { t.name = "x"; },
      [](AgentTask& t) { t.color = "#000000"; }, [](AgentTask& t) { t.state = BotState::dizzy; },
      [](AgentTask& t) { t.stepIndex = 1; },     [](AgentTask& t) { t.steps = {"a"}; },
      [](AgentTask& t) { t.isIntegration = false; }, [](AgentTask& t) { t.emote = BotEmote::love; },
      [](AgentTask& t) { t.miniEye = EyeShape::heart; },
  };
  EXPECT_EQ(base, AgentTask::tovik());
  for (size_t i = 0; i < changes.size(); ++i) {
    // A fresh copy each time, so that earlier changes cannot hide a field that is not compared.
    AgentTask changed = base;
    changes[i](changed);
    EXPECT_NE(changed, base) << "field " << i;
  }
}
