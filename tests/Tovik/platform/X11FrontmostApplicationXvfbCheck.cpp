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
#include "XvfbCheckMain.h"

namespace {

std::string display;

// Another client: the applications' windows and the window manager's property.
struct WindowManager {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  ~WindowManager() { xcb_disconnect(c); }

  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
  }
  // A window whose WM_CLASS holds exactly these bytes.
  xcb_window_t window(const std::string& wmClass) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    xcb_flush(c);
    return w;
  }
  void activate(xcb_window_t w) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &w);
    xcb_flush(c);
  }
};

}  // namespace

TEST(X11FrontmostApplicationOnXvfb, FollowsTheActiveWindowsClassAndKnowsNothingWithoutOne) {
  NotificationCenter workspace;
  int activations = 0;
  workspace.addObserver(PlatformNotification::didActivateApplication, [&](const Notification&) { ++activations; });
  auto frontmost = FrontmostApplication::x11(workspace, display.c_str());
  ASSERT_TRUE(frontmost);
  EXPECT_EQ(frontmost->windowClass(), std::nullopt);  // no window manager has said anything

  WindowManager wm;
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
