// The real program started again on the same private Xvfb and session bus,
// as autostart and then the desktop entry would: the later start hands over
// to the running Tovik (its island comes forward) and ends, leaving one
// island and one process; its --connect is done by the running Tovik, and a
// refusal is printed once; a start that the running Tovik leaves unanswered
// (it quits or dies first) runs in its place; a copy in ~/.local/opt takes
// over from a copy started elsewhere, which quits.

#include <xcb/xcb.h>

#include <QJsonObject>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "RunningTovik.h"
#include "XvfbCheckMain.h"

using namespace tovikprocess;

namespace {

std::string display;

// The island at the top centre of the 1920 × 1080 screen: resting, 32
// pixels high; open on the overview, 160.
constexpr int centreX = 960;
const QRect openOnlyBand(centreX - 200, 60, 400, 60);

bool mostlyDark(RunningTovik& tovik, const QRect& r) {
  const QImage band = tovik.grab(r);
  if (band.isNull()) return false;
  int dark = 0;
  for (int y = 0; y < band.height(); ++y)
    for (int x = 0; x < band.width(); ++x) dark += qGray(band.pixel(x, y)) < 64;
  return dark * 2 > band.width() * band.height();
}
bool islandOpen(RunningTovik& tovik) { return mostlyDark(tovik, openOnlyBand); }
bool islandResting(RunningTovik& tovik) {
  const QImage top = tovik.grab(QRect(centreX - 40, 8, 80, 8));
  return !top.isNull() && qGray(top.pixel(40, 4)) < 64 && !islandOpen(tovik);
}
bool holdsFor(const std::function<bool()>& condition, double seconds) {
  return !waitFor([&] { return !condition(); }, seconds);
}

// Top-level windows on the screen whose class is Tovik's: its islands.
int shownTovikWindows(RunningTovik& tovik) {
  xcb_connection_t* c = tovik.connection();
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, tovik.root()), nullptr);
  if (!tree) return -1;
  int count = 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) continue;
    auto* cls = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    if (cls) {
      const std::string value(static_cast<const char*>(xcb_get_property_value(cls)),
                              static_cast<size_t>(xcb_get_property_value_length(cls)));
      count += value.find("Tovik") != std::string::npos;
    }
    std::free(cls);
  }
  std::free(tree);
  return count;
}

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    tovik = std::make_unique<RunningTovik>(display, QJsonObject{});
    if (!tovik->ready()) GTEST_SKIP() << "no private session bus or X server";
    tovik->moveTo(QPoint(200, 900));  // far from the island
  }
  // Starts `program` and waits until its island rests after the greeting.
  Process& startResting(const fs::path& program) {
    Process& p = tovik->start(program.string());
    EXPECT_TRUE(waitFor([&] { return holdsFor([&] { return islandResting(*tovik); }, 1.0); })) << p.err();
    return p;
  }
  std::unique_ptr<RunningTovik> tovik;
};

TEST_F(SecondStart, HandsOverToTheRunningTovikAndLeavesOneIslandAndOneProcess) {
  Process& first = startResting(TOVIK_APP);
  ASSERT_TRUE(first.running()) << first.err();
  ASSERT_EQ(shownTovikWindows(*tovik), 1);

  Process& second = tovik->start(TOVIK_APP);
  EXPECT_EQ(second.exitStatus(), 0) << second.err();
  // The running one's island came forward.
  EXPECT_TRUE(waitFor([&] { return islandOpen(*tovik); }, 10)) << first.err();
  EXPECT_TRUE(first.running());
  EXPECT_EQ(shownTovikWindows(*tovik), 1);

  // A headless start has nothing to hand over and says so.
  Process& headless = tovik->start(TOVIK_APP, {"--headless"});
  EXPECT_EQ(headless.exitStatus(), 1);
  EXPECT_EQ(occurrences(headless.err(), "Tovik: Tovik is already running in this session.\n"), 1u) << headless.err();
  EXPECT_TRUE(first.running());
}

TEST_F(SecondStart, ItsConnectIsDoneByTheRunningTovikAndARefusalIsSaidOnce) {
  Process& first = startResting(TOVIK_APP);
  const fs::path project = tovik->home().project();
  Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
  EXPECT_EQ(connect.exitStatus(), 0) << connect.err();
  EXPECT_NE(readFile(project / ".codex/config.toml").find("# BEGIN TOVIK CODEX COORDINATOR"), std::string::npos);
  EXPECT_TRUE(first.running());

  // A project whose Codex configuration Tovik cannot read is refused by the
  // running Tovik; the later start prints why, once, and ends with status 1.
  const fs::path broken = tovik->home().path() / "broken";
  fs::create_directories(broken / ".codex");
  { std::ofstream(broken / ".codex/config.toml") << "[not toml"; }
  Process& refused = tovik->start(TOVIK_APP, {"--connect", broken.string()});
  EXPECT_EQ(refused.exitStatus(), 1);
  const std::string reason = "Codex config is not valid TOML";
  EXPECT_NE(refused.err().find("Tovik: " + reason), std::string::npos) << refused.err();
  EXPECT_EQ(occurrences(refused.out() + refused.err(), reason), 1u) << refused.out() << refused.err();
  EXPECT_TRUE(first.running());

  Process& disconnect = tovik->start(TOVIK_APP, {"--disconnect"});
  EXPECT_EQ(disconnect.exitStatus(), 0) << disconnect.err();
  EXPECT_EQ(readFile(project / ".codex/config.toml").find("TOVIK"), std::string::npos);
}

TEST_F(SecondStart, AStartTheRunningTovikLeavesUnansweredRunsInItsPlace) {
  // It dies with the later start's call unread: stopped, then killed.
  Process& first = startResting(TOVIK_APP);
  first.signal(SIGSTOP);
  Process& second = tovik->start(TOVIK_APP);
  EXPECT_TRUE(holdsFor([&] { return second.running(); }, 3.0)) << second.err();  // waiting for an answer
  first.signal(SIGKILL);
  EXPECT_EQ(first.exitStatus(), 128 + SIGKILL);
  EXPECT_TRUE(waitFor([&] { return holdsFor([&] { return islandResting(*tovik); }, 1.0); })) << second.err();
  EXPECT_TRUE(second.running()) << second.err();
  EXPECT_EQ(shownTovikWindows(*tovik), 1);
  // And it is now the one later starts hand over to.
  Process& third = tovik->start(TOVIK_APP);
  EXPECT_EQ(third.exitStatus(), 0) << third.err();
  EXPECT_TRUE(second.running());
}

TEST_F(SecondStart, TheCopyInLocalOptTakesOverFromACopyStartedElsewhere) {
  Process& stray = startResting(TOVIK_APP);
  const fs::path installed = tovik->home().path() / ".local/opt/Tovik/bin/Tovik";
  fs::create_directories(installed.parent_path());
  fs::copy_file(TOVIK_APP, installed);
  Process& copy = tovik->start(installed.string());
  EXPECT_EQ(stray.exitStatus(), 0) << stray.err();
  EXPECT_TRUE(waitFor([&] { return holdsFor([&] { return islandResting(*tovik); }, 1.0); })) << copy.err();
  EXPECT_TRUE(copy.running()) << copy.err();
  EXPECT_EQ(shownTovikWindows(*tovik), 1);

  // The copy elsewhere started again leaves the installed one running.
  Process& again = tovik->start(TOVIK_APP);
  EXPECT_EQ(again.exitStatus(), 0) << again.err();
  EXPECT_TRUE(copy.running());
}

}  // namespace

int main(int argc, char** argv) { return runChecksOnOwnXvfb("single instance", display, argc, argv); }
