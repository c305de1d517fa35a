// The real island window on a real X server: starts its own Xvfb with one
// 1920 × 1080 screen, shows the island through Qt's xcb platform and checks
// where the window is, the hints the desktop shell reads, that the pointer
// opens and closes it, the shape it is cut to, and that a menu opened from
// it never outlives it. Run with "2x", Qt draws at twice the scale and only
// the outline is checked. Leaves screenshots under the build folder.

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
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
#include "NotificationName.h"
#include "OverlayWindowHints.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "UserDefaults.h"
#include "XTestPerson.h"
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

// The window's shape as the X server has it, in the window's device pixels.
QRegion boundingShape(xcb_window_t window) {
  auto* reply = xcb_shape_get_rectangles_reply(
      connection(), xcb_shape_get_rectangles(connection(), window, XCB_SHAPE_SK_BOUNDING), nullptr);
  QRegion shape;
  if (reply) {
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
      shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
  }
  std::free(reply);
  return shape;
}

std::string xDisplay;

void movePointer(int x, int y) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
  xcb_warp_pointer(connection(), XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
  xcb_flush(connection());
}

// An island of its own, shown with the pointer far below it.
struct ShownIsland {
  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter workspace, notifications;
  IslandWindowController island{&IslandWindowController::displaySnapshots, NotificationCenter::defaultCenter(),
                                workspace, state, QtScheduler::shared(), notifications};
  IslandPanel* panel = nullptr;

  bool show() {
    movePointer(960, 700);
    island.showWindow();
    panel = island.islandPanel();
    return waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); });
  }
};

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
  const QRegion shape = boundingShape(id);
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

// The island open at the screen's scale, the pointer resting on it: the
// shape the X server cuts it to follows its outline at the screen's own
// pixels. At 2x a curve steps by one device pixel, where a shape made at
// logical pixels would step by two (every edge on an even pixel).
TEST(IslandWindowOnX11, TheOutlineIsCutAtTheScreensPixels) {
  ShownIsland shown;
  ASSERT_TRUE(shown.show());
  const AppState& state = shown.state;
  IslandPanel* panel = shown.panel;
  const double ratio = panel->devicePixelRatioF();
  // The top middle of the screen, in the server's pixels.
  movePointer(960, 6);
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded; }));
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return shown.island.rootView()->isSettled(); }));
  drainEvents();
  const QRegion shape = boundingShape(static_cast<xcb_window_t>(panel->winId()));
  ASSERT_FALSE(shape.isEmpty());
  const QRectF frame = panel->currentIslandFrame(panel->notchWidth, panel->notchHeight);
  EXPECT_NEAR(shape.boundingRect().height(), frame.height() * ratio, 1);
  // The bottom-left corner (radius 20) cut along the curve, row by row.
  const int left = int(frame.left() * ratio), bottom = int(frame.bottom() * ratio) - 1;
  EXPECT_FALSE(shape.contains(QPoint(left + 1, bottom)));
  EXPECT_TRUE(shape.contains(QPoint(left + int(20 * ratio), bottom)));
  if (ratio == 2) {
    bool oddEdge = false;
    for (const QRect& r : shape) oddEdge = oddEdge || (r.left() % 2) != 0 || (r.right() % 2) == 0;
    EXPECT_TRUE(oddEdge) << "every edge of the shape on an even pixel: cut at logical pixels";
  }
  // The corner, four times enlarged.
  const QRect corner = QRectF(frame.left() - 16, frame.bottom() - 28, 44, 32).toRect().translated(panel->pos());
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, corner.x(), corner.y(), corner.width(),
                                                                   corner.height()).toImage();
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  shot.scaled(shot.size() * 4).save(dir + QStringLiteral("/island-xvfb-outline@%1x-x4.png").arg(int(ratio)));
}

// The Team page's "Approvals" menu, opened by a click: while it shows it
// holds the island open, also with the pointer far from both; it goes when
// the island closes; and once a click elsewhere has closed it, the island
// closes too. No menu is ever left on the desktop without its island.
TEST(IslandWindowOnX11, TheApprovalsMenuHoldsTheIslandOpenAndGoesWithIt) {
  ShownIsland shown;
  ASSERT_TRUE(shown.show());
  AppState& state = shown.state;
  IslandPanel* panel = shown.panel;
  XTestPerson person(xDisplay);

  const auto approvals = [&]() -> QToolButton* {
    for (auto* b : panel->findChildren<QToolButton*>())
      if (b->accessibleName() == "Workspace approvals" && b->isVisible()) return b;
    return nullptr;
  };
  const auto openTeamPage = [&] {
    person.moveTo(QPointF(960, 12));
    ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded; }));
    state.view.set(IslandView::agents);
    drainEvents();
    ASSERT_TRUE(waitUntil([&] { return shown.island.rootView()->isSettled() && approvals(); }));
  };
  // The menu runs an event loop of its own from the press on: what the
  // person does while it shows is played from inside that loop. Every look
  // meanwhile asks whether a menu shows without its island.
  int menuWithoutIsland = 0;
  QPointer<QMenu> menu;  // the page, and its menu, may go with the island
  const auto menuShows = [&] { return menu && menu->isVisible(); };
  const auto whileTheMenuShows = [&](QToolButton* button, const std::function<void()>& steps) {
    menu = button->menu();
    bool done = false;
    const auto connection = QObject::connect(menu.data(), &QMenu::aboutToShow, menu.data(), [&] {
      QTimer::singleShot(0, menu.data(), [&] {
        if (waitUntil([&] { return menuShows(); })) steps();
        if (menu) menu->hide();  // whatever the steps left, its loop ends
        done = true;
      });
    });
    // Pressed and released at once: the release is sent before the menu's
    // loop starts, which runs until the steps are done.
    person.moveTo(button->mapToGlobal(QPointF(button->rect().center())));
    person.press();
    person.release();
    EXPECT_TRUE(waitUntil([&] { return done; })) << "the menu never showed";
    QObject::disconnect(connection);
  };
  const auto lookFor = [&](double seconds) {
    const double until = MonotonicClock::now() + seconds;
    waitUntil([&] {
      menuWithoutIsland += menuShows() && state.mode() != IslandMode::expanded;
      return MonotonicClock::now() > until;
    });
  };

  // The pointer leaves the island and its menu: the island stays open.
  ASSERT_NO_FATAL_FAILURE(openTeamPage());
  bool heldOpen = false, goneWithTheIsland = false;
  whileTheMenuShows(approvals(), [&] {
    // Well past the leave delay, with a warp seen up to a second late.
    person.moveTo(QPointF(960, 900));
    lookFor(2.5);
    heldOpen = menuShows() && state.mode() == IslandMode::expanded;
    saveScreen(QStringLiteral("island-xvfb-approvals-menu.png"));
    // The island closed otherwise (the hot key, a collapse): the menu goes.
    shown.notifications.post(NotificationName::islandCollapse);
    lookFor(0.5);
    goneWithTheIsland = !menuShows();
  });
  EXPECT_TRUE(heldOpen) << "the island closed under its menu";
  EXPECT_TRUE(goneWithTheIsland) << "the menu stayed when the island closed";

  // Again; a click on the desktop closes the menu, and the island follows.
  ASSERT_NO_FATAL_FAILURE(openTeamPage());
  bool closedByTheClick = false;
  whileTheMenuShows(approvals(), [&] {
    person.moveTo(QPointF(300, 900));
    lookFor(1);
    person.press();
    person.release();
    closedByTheClick = waitUntil([&] { return !menuShows(); }, 5);
  });
  EXPECT_TRUE(closedByTheClick);
  EXPECT_TRUE(waitUntil([&] { return state.mode() == IslandMode::compact; })) << "the island stayed open";
  lookFor(0.5);
  EXPECT_EQ(menuWithoutIsland, 0) << "a menu showed without its island";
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
  EXPECT_FALSE(boundingShape(static_cast<xcb_window_t>(ghost.window()->winId())).isEmpty());
  ghost.hide();
}

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("window", exitCode);
  if (!x) return exitCode;
  x->useForQt();
  xDisplay = x->display();
  const bool twice = argc > 1 && std::strcmp(argv[1], "2x") == 0;
  if (twice) ::setenv("QT_SCALE_FACTOR", "2", 1);
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  if (twice) ::testing::GTEST_FLAG(filter) = "IslandWindowOnX11.TheOutlineIsCutAtTheScreensPixels";
  return runAllCases();
}
