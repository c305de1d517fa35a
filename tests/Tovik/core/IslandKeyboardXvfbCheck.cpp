// The island's keyboard on a real X server: its own Xvfb, keys played by
// another client through XTEST, the pointer parked far from the island. Run
// once with no window manager and once under openbox (argument "openbox"):
// the hot key opens the island with the keyboard, the island keeps it across
// page changes wherever the pointer is, Escape closes it and gives the
// keyboard back, and the hot key works every time.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "AppState.h"
#include "IslandPanel.h"
#include "IslandWindowController.h"
#include "NotificationCenter.h"
#include "OverlayWindowHints.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "UserDefaults.h"
#include "WindowManagerProcess.h"
#include "XTestKeys.h"
#include "XvfbServer.h"


namespace {

std::string windowManager;  // empty: none

// X11 key codes on the server's evdev key map.
constexpr uint8_t escapeKey = 9, digit3Key = 12, spaceKey = 65, rightKey = 114;

// Another client on the same server: the user's keyboard and mouse.
struct User {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~User() { xcb_disconnect(c); }

  void fake(uint8_t type, uint8_t detail) { XTestKeys::fake(c, root, type, detail); }
  void chord(std::initializer_list<uint8_t> modifiers, uint8_t key) { XTestKeys::chord(c, root, modifiers, key); }
  void tap(uint8_t key) { chord({}, key); }
  void hotKey() { XTestKeys::defaultHotKey(c, root); }
  void warp(int x, int y) {
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    sync();
  }
  xcb_window_t focus() {
    auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t f = reply ? reply->focus : xcb_window_t{XCB_NONE};
    std::free(reply);
    return f;
  }
  // Rectangles of a window's input region.
  int inputRectangles(xcb_window_t w) {
    auto* reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr);
    const int n = reply ? static_cast<int>(reply->rectangles_len) : -1;
    std::free(reply);
    return n;
  }
  void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

// Keys that reach the island window's widgets (its page), not kept by the
// island's own key handling on the way.
struct KeyRecorder : QObject {
  std::vector<int> keys;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
};

// Stays false for the whole time: what a close that must not come needs.
bool staysFalseFor(const std::function<bool()>& condition, double seconds) {
  return !waitUntil(condition, seconds);
}

class IslandKeyboard : public ::testing::Test {
 protected:
  IslandKeyboard() {
    ScreenChangeNotifier::installOn(NotificationCenter::defaultCenter());
    island = std::make_unique<IslandWindowController>(&IslandWindowController::displaySnapshots,
                                                      NotificationCenter::defaultCenter(), workspace, state,
                                                      QtScheduler::shared(), notifications);
    panel = island->islandPanel();
    panel->installEventFilter(&recorder);
    user.warp(960, 700);  // far below the island
    island->showWindow();
    state.hotkeyEnabled.set(true);  // command (Super) + shift + N
  }
  ~IslandKeyboard() override {
    island.reset();
    drainEvents();
  }

  bool hasKeyboard() {
    return QGuiApplication::focusWindow() == panel->windowHandle() && user.focus() == panel->winId();
  }
  bool gaveKeyboardBack() { return !QGuiApplication::focusWindow() && user.focus() != panel->winId(); }
  bool isOpen() const { return state.mode() == IslandMode::expanded; }

  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter workspace;
  NotificationCenter notifications;
  std::unique_ptr<IslandWindowController> island;
  IslandPanel* panel = nullptr;
  KeyRecorder recorder;
  User user;
};

TEST_F(IslandKeyboard, TheHotKeyOpensAnIslandThatKeepsTheKeyboardUntilEscape) {
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  user.hotKey();
  ASSERT_TRUE(waitUntil([&] { return isOpen(); }));
  EXPECT_EQ(state.view(), IslandView::overview);
  ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); })) << "X focus " << user.focus();

  // The pointer is away: clicks go through the window, keys still reach it.
  ASSERT_TRUE(waitUntil([&] { return OverlayWindowHints::isTransparentForInput(panel); }));
  EXPECT_EQ(user.inputRectangles(static_cast<xcb_window_t>(panel->winId())), 0);
  user.tap(digit3Key);
  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::clipboard; }));
  user.tap(rightKey);
  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::agents; }));
  // Page changes do not close an island the pointer never left.
  EXPECT_TRUE(staysFalseFor([&] { return !isOpen(); }, 1.5));
  EXPECT_TRUE(hasKeyboard());
  saveScreen(QString::fromStdString("island-xvfb-keyboard-" + (windowManager.empty() ? "bare" : windowManager) +
                                    ".png"));

  // Space is not an island key here: it goes on to the page.
  recorder.keys.clear();
  user.tap(spaceKey);
  ASSERT_TRUE(waitUntil([&] { return !recorder.keys.empty(); }));
  EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_Space});
  EXPECT_TRUE(isOpen());

  user.tap(escapeKey);
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  ASSERT_TRUE(waitUntil([&] { return gaveKeyboardBack(); })) << "X focus " << user.focus();
}

TEST_F(IslandKeyboard, TheHotKeyOpensAndClosesTheIslandEveryTime) {
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  for (int round = 0; round < 3; ++round) {
    user.hotKey();
    ASSERT_TRUE(waitUntil([&] { return isOpen(); })) << "round " << round;
    ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); })) << "round " << round;
    user.hotKey();
    ASSERT_TRUE(waitUntil([&] { return !isOpen(); })) << "round " << round;
    ASSERT_TRUE(waitUntil([&] { return gaveKeyboardBack(); })) << "round " << round;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "openbox") == 0) windowManager = "openbox";
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("keyboard", exitCode);
  if (!x) return exitCode;
  x->useForQt();
  const auto wm = WindowManagerProcess::startForCheck(windowManager, "keyboard", exitCode);
  if (exitCode != 0) return exitCode;
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
