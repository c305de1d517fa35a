// The teleprompter's hide hot key against a real X server: its own Xvfb,
// other applications played by the test with their own connections and
// XTEST. Ctrl+Alt+Super+H hides the presented teleprompter while another
// application's window has the keyboard, and reaches that window once the
// teleprompter is hidden; a combination another client holds shows the
// notice until it lets go.

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "MonotonicClock.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "TeleprompterController.h"
#include "TeleprompterModel.h"
#include "UserDefaults.h"
#include "VirtualKey.h"
#include "X11DesktopInput.h"
#include "XTestKeys.h"
#include "XvfbCheckMain.h"

namespace {

std::string display;

// X11 key codes on the server's evdev key map.
constexpr uint8_t controlKey = 37, altKey = 64, superKey = 133, hKey = 43;
constexpr uint16_t hideModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Another application on the same server, with a window of its own that
// has the keyboard.
struct OtherApplication {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t window = 0;
  ~OtherApplication() { xcb_disconnect(c); }

  void openFocusedWindow() {
    window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(c, window);
    sync();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
  }
  void pressHideKeys() { XTestKeys::chord(c, screen->root, {controlKey, altKey, superKey}, hKey); }
  // Key presses of H that reached the window so far.
  int keysReceived() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_KEY_PRESS && reinterpret_cast<xcb_key_press_event_t*>(e)->detail == hKey)
        ++hPresses;
      std::free(e);
    }
    return hPresses;
  }
  bool grab(bool take) {
    xcb_generic_error_t* error = xcb_request_check(
        c, take ? xcb_grab_key_checked(c, 1, screen->root, hideModifiers, hKey, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC)
                : xcb_ungrab_key_checked(c, hKey, screen->root, hideModifiers));
    std::free(error);
    return error == nullptr;
  }
  void sync() { XTestKeys::sync(c); }

  int hPresses = 0;
};

class TeleprompterHotKey : public ::testing::Test {
 protected:
  TeleprompterHotKey() : input(X11DesktopInput::connect(display.c_str())) {
    if (!input) return;
    controller = std::make_unique<TeleprompterController>(
        model, TeleprompterController::Services{.input = input.get(),
                                                .scheduler = &QtScheduler::shared(),
                                                .islandActive = &islandActive,
                                                .uptime = MonotonicClock::now});
    controller->onHide = [this] { ++hides; };
  }

  std::unique_ptr<X11DesktopInput> input;
  Published<bool> islandActive{true};
  MemoryUserDefaults defaults;
  TeleprompterModel model{defaults};
  std::unique_ptr<TeleprompterController> controller;
  int hides = 0;
};

TEST_F(TeleprompterHotKey, HidesFromAnotherApplicationAndLetsTheKeysThroughOnceHidden) {
  ASSERT_TRUE(input) << "no XInput 2.2 on " << display;
  // The island's own hot key is held at the same time.
  const DesktopInput::KeyPress islandKey{VirtualKey::letterN, VirtualKey::commandFlag | VirtualKey::shiftFlag};
  ASSERT_TRUE(input->setHotKey(islandKey));
  OtherApplication other;
  other.openFocusedWindow();

  controller->present();
  ASSERT_TRUE(controller->holdsHideKey());
  EXPECT_EQ(model.shortcutNotice(), std::nullopt);
  other.pressHideKeys();
  ASSERT_TRUE(waitUntil([&] { return hides == 1; }));
  EXPECT_FALSE(controller->isPresented());
  EXPECT_FALSE(controller->holdsHideKey());
  EXPECT_EQ(other.keysReceived(), 0);  // the grab kept the keys from the window

  // Hidden, the combination is the focused application's again.
  other.pressHideKeys();
  ASSERT_TRUE(waitUntil([&] { return other.keysReceived() == 1; }));
  input->readEvents();
  EXPECT_EQ(hides, 1);

  // A second client can take it now, and the island's key is still held.
  OtherApplication third;
  EXPECT_TRUE(third.grab(true));
  auto rival = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(rival);
  EXPECT_FALSE(rival->setHotKey(islandKey));
}

TEST_F(TeleprompterHotKey, ACombinationHeldElsewhereShowsTheNoticeUntilItIsFree) {
  ASSERT_TRUE(input) << "no XInput 2.2 on " << display;
  OtherApplication holder;
  ASSERT_TRUE(holder.grab(true));
  controller->present();
  EXPECT_FALSE(controller->holdsHideKey());
  EXPECT_EQ(model.shortcutNotice(), TeleprompterController::shortcutUnavailable);
  EXPECT_TRUE(controller->isPresented());

  ASSERT_TRUE(holder.grab(false));
  controller->setPresented(false);
  controller->present();
  EXPECT_TRUE(controller->holdsHideKey());
  EXPECT_EQ(model.shortcutNotice(), std::nullopt);
}

}  // namespace

int main(int argc, char** argv) { return runChecksOnOwnXvfb("teleprompter hot key", display, argc, argv); }
