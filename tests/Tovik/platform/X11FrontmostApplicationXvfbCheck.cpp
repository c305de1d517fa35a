// The frontmost application on a real X server: its own Xvfb, with this test
// playing the window manager that marks windows of other applications
// active on the root window.

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FrontmostApplication.h"
#include "NotificationCenter.h"
#include "QtTestSupport.h"
#include "XcbWindowManager.h"
#include "XvfbCheckMain.h"

namespace {

std::string display;

}  // namespace

TEST(X11FrontmostApplicationOnXvfb, FollowsTheActiveWindowsClassAndKnowsNothingWithoutOne) {
  NotificationCenter workspace;
  int activations = 0;
  workspace.addObserver(PlatformNotification::didActivateApplication, [&](const Notification&) { ++activations; });
  auto frontmost = FrontmostApplication::x11(workspace, display.c_str());
  ASSERT_TRUE(frontmost);
  EXPECT_EQ(frontmost->windowClass(), std::nullopt);  // no window manager has said anything

  XcbWindowManager wm(display);
  const struct {
    std::string wmClass;
    std::optional<QString> expected;
  } cases[] = {
      {std::string("codex\0Codex\0", 12), QString("Codex")},
      {std::string("kitty\0kitty\0", 12), QString("kitty")},
      {std::string("only-instance\0", 14), std::nullopt},
      {std::string("no-terminator"), std::nullopt},
      {std::string("x\0Unterminated", 14), QString("Unterminated")},
  };
  for (const auto& c : cases) {
    const int before = activations;
    wm.activate(wm.window(c.wmClass));
    ASSERT_TRUE(waitUntil([&] { return activations > before; }));
    EXPECT_EQ(frontmost->windowClass(), c.expected) << c.wmClass;
  }
  const int before = activations;
  wm.activate(XCB_WINDOW_NONE);
  ASSERT_TRUE(waitUntil([&] { return activations > before; }));
  EXPECT_EQ(frontmost->windowClass(), std::nullopt);
}

int main(int argc, char** argv) { return runChecksOnOwnXvfb("frontmost application", display, argc, argv); }
