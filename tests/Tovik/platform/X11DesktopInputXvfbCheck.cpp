// The X11 desktop input against a real X server: its own Xvfb, another
// application played through XTEST. Checks the pointer query, other
// applications' clicks, keys and wheel steps as raw events, the modifier
// state followed from them, and the hot key grab.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "MonotonicClock.h"
#include "QtTestSupport.h"
#include "VirtualKey.h"
#include "X11DesktopInput.h"
#include "XvfbCheckMain.h"

namespace VK = VirtualKey;

namespace {

std::string display;

// Another X client: what a second application does on the same server.
struct OtherApplication {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~OtherApplication() { xcb_disconnect(c); }

  void fake(uint8_t type, uint8_t detail) {
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
  }
  void key(uint8_t keycode) {
    fake(XCB_KEY_PRESS, keycode);
    fake(XCB_KEY_RELEASE, keycode);
  }
  void warp(int x, int y) {
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    xcb_aux_sync();
  }
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

// X11 key codes on the server's evdev key map.
constexpr uint8_t escapeKey = 9, shiftKey = 50, superKey = 133, nKey = 57;

}  // namespace

TEST(X11DesktopInputOnXvfb, ReportsThePointerAndOtherApplicationsEvents) {
  auto input = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(input) << "no XInput 2.2 on " << display;
  std::vector<DesktopInput::KeyPress> keys;
  std::vector<std::pair<DesktopInput::Button, QPointF>> downs;
  std::vector<ScrollSample> scrolls;
  int ups = 0;
  input->onKeyDown = [&](const DesktopInput::KeyPress& k) { keys.push_back(k); };
  input->onMouseDown = [&](DesktopInput::Button b, QPointF p) { downs.emplace_back(b, p); };
  input->onLeftMouseUp = [&] { ++ups; };
  input->onScroll = [&](const ScrollSample& s) { scrolls.push_back(s); };

  OtherApplication other;
  other.warp(300, 200);
  EXPECT_EQ(input->pointer().position, QPointF(300, 200));
  EXPECT_FALSE(input->pointer().buttonsDown);

  other.fake(XCB_BUTTON_PRESS, 1);
  ASSERT_TRUE(waitUntil([&] { return !downs.empty(); }));
  EXPECT_EQ(downs[0].first, DesktopInput::Button::left);
  EXPECT_EQ(downs[0].second, QPointF(300, 200));
  EXPECT_TRUE(input->pointer().buttonsDown);
  other.fake(XCB_BUTTON_RELEASE, 1);
  ASSERT_TRUE(waitUntil([&] { return ups == 1; }));
  other.fake(XCB_BUTTON_PRESS, 3);
  other.fake(XCB_BUTTON_RELEASE, 3);
  ASSERT_TRUE(waitUntil([&] { return downs.size() == 2; }));
  EXPECT_EQ(downs[1].first, DesktopInput::Button::right);
  EXPECT_EQ(ups, 1);

  other.key(escapeKey);
  ASSERT_TRUE(waitUntil([&] { return !keys.empty(); }));
  EXPECT_EQ(keys[0].keyCode, VK::escape);
  EXPECT_EQ(keys[0].flags, 0u);

  // A wheel step down: the fingers' way is up, a whole step, not precise.
  other.fake(XCB_BUTTON_PRESS, 5);
  other.fake(XCB_BUTTON_RELEASE, 5);
  ASSERT_TRUE(waitUntil([&] { return !scrolls.empty(); }));
  EXPECT_EQ(scrolls[0].dy, -ScrollSample::pointsPerStep);
  EXPECT_FALSE(scrolls[0].precise);
  EXPECT_TRUE(scrolls[0].began);
  EXPECT_EQ(ups, 1);  // wheel buttons are no clicks
}

TEST(X11DesktopInputOnXvfb, AnIdlePointerCostsNoRoundTripButAMoveIsSeenAtOnce) {
  auto input = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(input);
  OtherApplication other;
  other.warp(100, 100);
  EXPECT_EQ(input->pointer().position, QPointF(100, 100));  // the first poll asks
  // A warp sends no raw events: the idle poll answers from its last query,
  // however often it runs, until that query is about a second old.
  other.warp(700, 500);
  EXPECT_EQ(input->pointer().position, QPointF(100, 100));
  const double warped = MonotonicClock::now();
  int polls = 0;
  while (input->pointer().position != QPointF(700, 500) && MonotonicClock::now() - warped < 3) {
    ++polls;
    ::usleep(1000);
  }
  const double seenAfter = MonotonicClock::now() - warped;
  EXPECT_LE(seenAfter, 1.0);
  EXPECT_GE(seenAfter, 0.5) << "asked again after " << polls << " polls";
  // The hand on the mouse: raw motion, seen by the very next poll.
  xcb_test_fake_input(other.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, other.root, 250, 260, 0);
  other.xcb_aux_sync();
  // Seen once the raw event arrives, long before the last query is old
  // enough (0.9 s) to be asked again.
  EXPECT_TRUE(waitUntil([&] { return input->pointer().position == QPointF(250, 260); }, 0.45))
      << input->pointer().position.x() << "," << input->pointer().position.y();
}

TEST(X11DesktopInputOnXvfb, TheHotKeyIsGrabbedAndComesWithItsModifiers) {
  auto input = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(input);
  std::vector<DesktopInput::KeyPress> keys;
  input->onKeyDown = [&](const DesktopInput::KeyPress& k) { keys.push_back(k); };
  const DesktopInput::KeyPress hotKey{VK::letterN, VK::commandFlag | VK::shiftFlag};
  ASSERT_TRUE(input->setHotKey(hotKey));

  // Another client cannot take the same combination while it is held.
  auto second = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->setHotKey(hotKey));

  OtherApplication other;
  other.fake(XCB_KEY_PRESS, superKey);
  other.fake(XCB_KEY_PRESS, shiftKey);
  other.key(nKey);
  other.fake(XCB_KEY_RELEASE, shiftKey);
  other.fake(XCB_KEY_RELEASE, superKey);
  other.key(nKey);
  ASSERT_TRUE(waitUntil([&] {
    int n = 0;
    for (const auto& k : keys) n += k.keyCode == VK::letterN;
    return n == 2;
  }));
  std::vector<uint64_t> nFlags;
  for (const auto& k : keys)
    if (k.keyCode == VK::letterN) nFlags.push_back(k.flags);
  EXPECT_EQ(nFlags, (std::vector<uint64_t>{VK::commandFlag | VK::shiftFlag, 0}));

  // Released, it is free for others.
  EXPECT_TRUE(input->setHotKey(std::nullopt));
  EXPECT_TRUE(second->setHotKey(hotKey));
}

int main(int argc, char** argv) { return runChecksOnOwnXvfb("input", display, argc, argv); }
