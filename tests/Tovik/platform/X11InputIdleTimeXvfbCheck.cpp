// The input idle time from a real X server's screen-saver extension: its own
// Xvfb, the user's key press played through XTEST by another client.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "InputIdleTime.h"
#include "MonotonicClock.h"
#include "QtTestSupport.h"
#include "XvfbCheckMain.h"

namespace {

std::string display;

// The completion writes to locals by reference, so it has to run before idle.read returns. The
// answered flag tells a completion that never ran from one that ran with nullopt, as both leave
// seconds empty.
std::optional<double> readNow(InputIdleTime& idle) {
  std::optional<double> seconds;
  bool answered = false;
  idle.read([&](std::optional<double> s) {
    seconds = s;
    answered = true;
  });
  EXPECT_TRUE(answered);  // the X server answers at once
  return seconds;
}

void pressKey() {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  constexpr uint8_t shiftKey = 50;
  xcb_test_fake_input(c, XCB_KEY_PRESS, shiftKey, XCB_CURRENT_TIME, root, 0, 0, 0);
  xcb_test_fake_input(c, XCB_KEY_RELEASE, shiftKey, XCB_CURRENT_TIME, root, 0, 0, 0);
  // This round trip pushes out the buffered key events and waits until the server has handled
  // them, since it takes one client's requests in order. Without it the disconnect could drop
  // them. The reply is heap memory the caller must free.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

}  // namespace

TEST(X11InputIdleTimeOnXvfb, GrowsWhileNobodyTypesAndRestartsAtAKeyPress) {
  auto idle = InputIdleTime::x11(display.c_str());
  ASSERT_TRUE(idle) << "no screen-saver extension on " << display;
  pressKey();
  const auto first = readNow(*idle);
  ASSERT_TRUE(first.has_value());
  EXPECT_LT(*first, 5);
  std::optional<double> later;
  ASSERT_TRUE(waitUntil([&] {
    later = readNow(*idle);
    return later && *later >= *first + 1.0;
  }));
  pressKey();
  const auto after = readNow(*idle);
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(*after, *later);
  // A restart is certain here: later had reached at least 1.0, one second above a first reading
  // that is not negative, so a value under 0.9 can't come from a counter that merely kept growing.
  EXPECT_LT(*after, 0.9);
}

TEST(X11InputIdleTimeOnXvfb, NoServerNoBackend) {
  // A display that can't be reached yields a null pointer, which callers have to check before they
  // read.
  EXPECT_EQ(InputIdleTime::x11(":999999"), nullptr);
}

int main(int argc, char** argv) { return runChecksOnOwnXvfb("input idle time", display, argc, argv); }
