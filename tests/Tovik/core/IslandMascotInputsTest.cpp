// Where the island's mascot looks, where the lead state may show, and when
// the weather raises its umbrella.

#include <gtest/gtest.h>

#include "AppState.h"
#include "IslandConst.h"
#include "IslandMascotInputs.h"
#include "UserDefaults.h"
#include "WeatherStore.h"

namespace {

// Checks the pure readings the mascot is drawn from: how far its eyes turn towards the pointer,
// which surface shows the lead state, whether the weather counts as rain, and the bundle that
// gathers such inputs. The tests set mode, page, upload progress or pointer on a real AppState and
// read the result straight back, with no window or event loop. GoogleTest builds a new fixture for
// each test, so no setting carries over from one to the next.
class IslandMascotInputsTest : public ::testing::Test {
 protected:
  // A screen 1440 wide from the origin puts the island's middle at x = 720, which the expected
  // places below are worked out from.
  void SetUp() override { state.islandScreenFrame.set(QRectF(0, 0, 1440, 900)); }
  // Declared before the state, which is constructed from it: members are initialised in
  // declaration order.
  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
};

TEST_F(IslandMascotInputsTest, LookReaches076AtItsScale) {
  state.mode.set(IslandMode::compact);
  // Compact: the island is 184 + 92 wide, the mascot 22 points in, half-way down.
  const double centreX = 1440 / 2.0 - (184 + 92) / 2.0 + 22;
  const double centreY = islandTargetSize(IslandMode::compact, state.view(), 184, 32).height() / 2;
  // The look is the tanh of the distance over a scale, 260 points across and 200 up or down, so
  // one full scale gives tanh(1) = 0.7616 and the look never passes 1.
  state.mousePosition = QPointF(centreX + 260, centreY);
  EXPECT_NEAR(IslandMascotInputs::lookX(state), 0.7616, 1e-3);
  EXPECT_NEAR(IslandMascotInputs::lookY(state), 0, 1e-9);
  // A pointer above the mascot has a smaller y but gives a positive lookY.
  state.mousePosition = QPointF(centreX, centreY - 200);
  EXPECT_NEAR(IslandMascotInputs::lookX(state), 0, 1e-9);
  EXPECT_NEAR(IslandMascotInputs::lookY(state), 0.7616, 1e-3);
  // Both axes reach their full value on a diagonal: neither is shortened for the other.
  state.mousePosition = QPointF(centreX - 260, centreY + 200);
  EXPECT_NEAR(IslandMascotInputs::lookX(state), -0.7616, 1e-3);
  EXPECT_NEAR(IslandMascotInputs::lookY(state), -0.7616, 1e-3);
}

TEST_F(IslandMascotInputsTest, MascotPlaceFollowsModeAndPage) {
  struct Case {
    IslandMode mode;
    IslandView view;
    double x, y;  // the mascot's place from the island's top-left corner
  };
  const double expandedLeft = 1440 / 2.0 - 520 / 2.0;
  const double notchLeft = 1440 / 2.0 - 184 / 2.0;
  const ViewLayout& overview = IslandConst::viewLayout(IslandView::overview);
  // Without a fixed botY the mascot sits in the middle of what lies below the 42-point top, less
  // 10 at the bottom: a height of 160 gives 42 + 54 = 96.
  const double overviewY = overview.botY ? *overview.botY
                                         : 42 + (islandTargetSize(IslandMode::expanded, IslandView::overview, 184, 32).height() - 52) / 2;
  const std::vector<Case> cases{
      {IslandMode::hidden, IslandView::overview, notchLeft + 46, 16},
      {IslandMode::expanded, IslandView::overview, expandedLeft + overview.botX, overviewY},
  };
  for (const Case& c : cases) {
    state.mode.set(c.mode);
    state.view.set(c.view);
    // With the pointer exactly on the mascot both looks are zero, so a wrong place shows up as a
    // turned eye.
    state.mousePosition = QPointF(c.x, c.y);
    EXPECT_NEAR(IslandMascotInputs::lookX(state), 0, 1e-9) << int(c.mode);
    EXPECT_NEAR(IslandMascotInputs::lookY(state), 0, 1e-9) << int(c.mode);
  }
}

TEST_F(IslandMascotInputsTest, UploadingMascotTravelsWithTheUpload) {
  state.mode.set(IslandMode::expanded);
  state.view.set(IslandView::uploading);
  state.uploadProgress.set(0.5);
  const double islandLeft = 1440 / 2.0 - 520 / 2.0;
  // Halfway through, the mascot is 260 from the island's left edge.
  state.mousePosition = QPointF(islandLeft + 260, 110);
  EXPECT_NEAR(IslandMascotInputs::lookX(state), 0, 1e-9);
  // At zero progress it is back at 36, leaving the unmoved pointer 260 - 36 = 224 points to its
  // right.
  state.uploadProgress.set(0);
  EXPECT_NEAR(IslandMascotInputs::lookX(state), std::tanh(224.0 / 260), 1e-9);
}

TEST_F(IslandMascotInputsTest, LeadStateShowsAtRestAndOnTheTeamPage) {
  using S = CodexPresentation::Surface;
  EXPECT_EQ(IslandMascotInputs::surface(IslandMode::compact, IslandView::overview), S::compact);
  EXPECT_EQ(IslandMascotInputs::surface(IslandMode::expanded, IslandView::agents), S::teamPage);
  EXPECT_EQ(IslandMascotInputs::surface(IslandMode::expanded, IslandView::overview), S::other);
  // The team page counts only while the island is expanded; a page left selected behind a hidden
  // island does not.
  EXPECT_EQ(IslandMascotInputs::surface(IslandMode::hidden, IslandView::agents), S::other);
}

TEST_F(IslandMascotInputsTest, UmbrellaWeatherIsRainNotSnow) {
  using C = WeatherStore::Condition;
  auto weather = [](C condition) {
    WeatherStore::Weather w;
    w.condition = condition;
    return std::optional<WeatherStore::Weather>(w);
  };
  const std::vector<std::pair<C, bool>> table{{C::clear, false},  {C::partlyCloudy, false}, {C::cloudy, false},
                                              {C::fog, false},    {C::drizzle, true},       {C::rain, true},
                                              {C::snow, false},   {C::thunder, true}};
  for (const auto& [condition, rainy] : table) {
    EXPECT_EQ(IslandMascotInputs::raining(true, weather(condition)), rainy) << int(condition);
    EXPECT_FALSE(IslandMascotInputs::raining(false, weather(condition))) << "weather off";
  }
  // No reading at all counts as dry, even with the weather on.
  EXPECT_FALSE(IslandMascotInputs::raining(true, std::nullopt));
}

TEST_F(IslandMascotInputsTest, GatherTakesTheLeadStateFromTheTeam) {
  state.mode.set(IslandMode::expanded);
  state.view.set(IslandView::agents);
  CodexSnapshot snapshot;
  snapshot.connectedProject = "/p";
  // The snapshot is handed over by pointer, so it must outlive the calls to gather; the last
  // source is left empty.
  IslandMascotSources sources{[&] { return &snapshot; }, [] { return true; }, {}};
  BotHostInputs in = IslandMascotInputs::gather(state, sources);
  EXPECT_EQ(in.codexState, BotState::idle);
  EXPECT_TRUE(in.teamPage);
  EXPECT_TRUE(in.expanded);
  EXPECT_TRUE(in.moodTired);
  // An override empties the lead state and travels in its own field instead.
  state.stateOverride.set(BotState::dizzy);
  in = IslandMascotInputs::gather(state, sources);
  EXPECT_EQ(in.codexState, std::nullopt);
  EXPECT_EQ(in.stateOverride, BotState::dizzy);
}

}  // namespace
