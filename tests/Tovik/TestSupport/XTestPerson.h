#pragma once
// A person at the keyboard and mouse of a private X server: another client
// that plays input through XTEST. Each pointer step is then given 0.15 s of
// the test's own event loop, so its Qt windows have taken it in.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QPointF>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "MonotonicClock.h"
#include "QtTestSupport.h"
#include "XTestKeys.h"

class XTestPerson {
 public:
  explicit XTestPerson(const std::string& display)
      : c(xcb_connect(display.c_str(), nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {}
  ~XTestPerson() { xcb_disconnect(c); }
  XTestPerson(const XTestPerson&) = delete;
  XTestPerson& operator=(const XTestPerson&) = delete;

  void moveTo(QPointF at) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    XTestKeys::sync(c);
    settleEvents();
  }
  void press() { XTestKeys::fake(c, root, XCB_BUTTON_PRESS, 1); }
  void release() { XTestKeys::fake(c, root, XCB_BUTTON_RELEASE, 1); }
  void click(QPointF at) {
    moveTo(at);
    press();
    settleEvents();
    release();
    settleEvents();
  }
  // Turns the wheel by `notches`, away from the person (up) when negative.
  void wheel(int notches) {
    const uint8_t button = notches < 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
      XTestKeys::fake(c, root, XCB_BUTTON_PRESS, button);
      XTestKeys::fake(c, root, XCB_BUTTON_RELEASE, button);
    }
    settleEvents();
  }
  void chord(std::initializer_list<uint8_t> modifiers, uint8_t key) { XTestKeys::chord(c, root, modifiers, key); }

  static void settleEvents() {
    const double until = MonotonicClock::now() + 0.15;
    waitUntil([&] { return MonotonicClock::now() > until; });
  }

 private:
  xcb_connection_t* const c;
  const xcb_window_t root;
};
