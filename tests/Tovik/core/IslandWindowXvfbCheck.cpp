// The real island window on a real X server: starts its own Xvfb with one
// 1920 × 1080 screen, shows the island through Qt's xcb platform and checks
// where the window is, the hints the desktop shell reads, and that the
// pointer opens and closes it. Leaves screenshots under the build folder.

#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "AppState.h"
#include "IslandDragGhost.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandWindowController.h"
#include "MonotonicClock.h"
#include "NotificationCenter.h"
#include "OverlayWindowHints.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "UserDefaults.h"
#include "XvfbServer.h"

namespace {

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, std::strlen(name), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

std::vector<uint32_t> property(xcb_window_t window, const char* name) {
  auto* reply = xcb_get_property_reply(
      connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::vector<uint32_t> out;
  if (reply && reply->format == 32) {
    auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply));
    out.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return out;
}

bool contains(const std::vector<uint32_t>& values, uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void movePointer(int x, int y) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
  xcb_warp_pointer(connection(), XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
  xcb_flush(connection());
}

}  // namespace

TEST(IslandWindowOnX11, StandsAtTheTopCentreAsAnOverlayAndOpensUnderThePointer) {
  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  NotificationCenter& display = NotificationCenter::defaultCenter();
  ScreenChangeNotifier::installOn(display);
  NotificationCenter workspace;
  IslandWindowController island(&IslandWindowController::displaySnapshots, display, workspace, state,
                                QtScheduler::shared(), NotificationCenter::defaultCenter());

  const auto screens = IslandWindowController::displaySnapshots();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1920, 1080));
  EXPECT_TRUE(screens[0].isMain);

  movePointer(960, 700);
  island.showWindow();
  IslandPanel* panel = island.islandPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  EXPECT_EQ(panel->geometry(), QRect(600, 0, 720, 340));

  // Where the X server has it.
  const auto id = static_cast<xcb_window_t>(panel->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
  auto* geometry = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->width, 720);
  EXPECT_EQ(geometry->height, 340);
  std::free(geometry);
  auto* origin =
      xcb_translate_coordinates_reply(connection(), xcb_translate_coordinates(connection(), id, root, 0, 0), nullptr);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->dst_x, 600);
  EXPECT_EQ(origin->dst_y, 0);
  std::free(origin);

  // What the desktop shell reads: a dock above everything, on every
  // workspace, out of task lists and pagers, never focused by a click.
  EXPECT_TRUE(contains(property(id, "_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_DOCK")));
  const auto states = property(id, "_NET_WM_STATE");
  for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_TRUE(contains(states, atom(s))) << s;
  EXPECT_EQ(property(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});
  const auto hints = property(id, "WM_HINTS");
  ASSERT_GE(hints.size(), 2u);
  EXPECT_TRUE(hints[0] & 1u);  // the input hint is given...
  EXPECT_EQ(hints[1], 0u);     // ...and says no focus
  saveScreen(QStringLiteral("island-xvfb-resting.png"));

  // Away from the island every click goes through the window.
  EXPECT_TRUE(OverlayWindowHints::isTransparentForInput(panel));

  // The pointer resting on the island opens it; leaving closes it again.
  movePointer(960, 12);
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded; }));
  EXPECT_EQ(state.view(), IslandView::overview);
  EXPECT_FALSE(OverlayWindowHints::isTransparentForInput(panel));
  // Once the spring has settled, the window is cut to the island's outline,
  // ears included (no compositing manager here). The view lays the new mode
  // out one turn of the event loop later and only then starts its frames:
  // until that turn has run, "settled" says nothing.
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return island.rootView()->isSettled(); }));
  drainEvents();
  EXPECT_EQ(state.mode(), IslandMode::expanded);  // the pointer still rests on it
  const QRegion shape = panel->mask();
  EXPECT_LE(shape.boundingRect().left(), 92);
  EXPECT_GE(shape.boundingRect().right(), 627);
  EXPECT_NEAR(shape.boundingRect().height(), 160, 1);
  EXPECT_TRUE(shape.contains(QPoint(360, 150)));
  EXPECT_FALSE(shape.contains(QPoint(101, 158)));  // the rounded corner
  EXPECT_FALSE(shape.contains(QPoint(95, 10)));    // under the ear
  saveScreen(QStringLiteral("island-xvfb-open.png"));
  const QImage open = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_EQ(open.pixelColor(QPoint(1210, 4)), QColor(Qt::black));  // the open island's right end
  EXPECT_EQ(open.pixelColor(QPoint(1300, 4)), QColor(Qt::white));  // the desktop beside it shows through
  EXPECT_EQ(open.pixelColor(QPoint(960, 300)), QColor(Qt::white));

  movePointer(960, 700);
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::compact; }));
  EXPECT_EQ(panel->geometry(), QRect(600, 0, 720, 340));  // the window never changes size
  EXPECT_TRUE(OverlayWindowHints::isTransparentForInput(panel));
  // The type and states survive the input changes.
  EXPECT_TRUE(contains(property(id, "_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_DOCK")));
  EXPECT_TRUE(contains(property(id, "_NET_WM_STATE"), atom("_NET_WM_STATE_ABOVE")));
}

TEST(IslandWindowOnX11, GreetsAtStartOnItsCard) {
  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  NotificationCenter workspace;
  NotificationCenter notifications;
  IslandWindowController island(&IslandWindowController::displaySnapshots, NotificationCenter::defaultCenter(),
                                workspace, state, QtScheduler::shared(), notifications);
  bool complete = false;
  notifications.addObserver(QStringLiteral("tovik.greetComplete"), [&](const Notification&) { complete = true; });
  movePointer(960, 700);
  island.showWindow();
  island.fsm().enter(IslandStateMachine::State::greeting);
  IslandPanel* panel = island.islandPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  // Mid-greeting: the card is up and the robot waves.
  const double start = MonotonicClock::now();
  ASSERT_TRUE(waitUntil([&] { return MonotonicClock::now() - start >= 2.0; }));
  EXPECT_FALSE(complete);
  saveScreen(QStringLiteral("island-xvfb-greeting.png"));
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_EQ(shot.pixelColor(QPoint(720, 120)).lightness() < 40, true);  // on the black card
  ASSERT_TRUE(waitUntil([&] { return complete; }, 30));
}

// Without a compositing manager the ghost's window is cut to the mascot: the
// desktop shows at its corners, where an uncut window would be black, and
// meets the mascot's own colours, without a dark rim.
TEST(IslandWindowOnX11, TheDragGhostShowsOnlyTheMascotWithoutACompositor) {
  ASSERT_TRUE(OverlayWindowHints::needsShapeMask()) << "a compositing manager runs on the private server";
  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  NotificationCenter notifications;
  IslandDragGhost ghost(state, QtScheduler::shared(), notifications, [] { return QPointF(960, 20); });
  ghost.show(QPointF(400, 500));
  ASSERT_TRUE(waitUntil([&] { return ghost.window()->windowHandle() && ghost.window()->windowHandle()->isExposed(); }));
  // Faded in and popped out to full size.
  const double start = MonotonicClock::now();
  ASSERT_TRUE(waitUntil([&] { return MonotonicClock::now() - start >= 1.0; }));
  const QRect frame = ghost.frame().toRect();
  EXPECT_NEAR(frame.width(), 67, 1);
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  shot.scaled(shot.size() * 4).save(dir + "/ghost-xvfb-bare-x4.png");
  const int w = shot.width() - 1, h = shot.height() - 1;
  for (const QPoint corner : {QPoint(2, 2), QPoint(w - 2, 2), QPoint(2, h - 2), QPoint(w - 2, h - 2)})
    EXPECT_EQ(shot.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();
  int desktop = 0, dark = 0;
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) {
      desktop += shot.pixelColor(x, y) == QColor(Qt::white);
      dark += shot.pixelColor(x, y).lightness() < 20;
    }
  const int all = shot.width() * shot.height();
  EXPECT_GT(desktop, all / 3) << "the desktop hardly shows around the mascot";
  EXPECT_LT(dark, all / 4) << "a dark square around the mascot";
  EXPECT_NE(shot.pixelColor(shot.rect().center()), QColor(Qt::white)) << "no mascot in the middle";
  // The edge is the mascot's own light colours: no dark rim where it meets
  // the desktop (the mascot is dark only inside, at its eyes).
  int rim = 0;
  for (int y = 1; y < h; ++y)
    for (int x = 1; x < w; ++x) {
      if (shot.pixelColor(x, y) == QColor(Qt::white)) continue;
      bool edge = false;
      for (const QPoint n : {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)})
        edge = edge || shot.pixelColor(n) == QColor(Qt::white);
      rim += edge && shot.pixelColor(x, y).lightness() < 100;
    }
  EXPECT_EQ(rim, 0) << "a dark rim around the mascot";
  EXPECT_FALSE(ghost.window()->mask().isEmpty());
  ghost.hide();
}

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("window", exitCode);
  if (!x) return exitCode;
  x->useForQt();
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
