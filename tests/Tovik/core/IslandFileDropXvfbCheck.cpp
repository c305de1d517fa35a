// A file dragged from another application onto the real island on a real X
// server: the drag program starts the drag, XTEST moves the pointer onto the
// island and lets go, and the copy lands on the shelf byte for byte.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "AppState.h"
#include "IslandPanel.h"
#include "IslandWindowController.h"
#include "NotificationCenter.h"
#include "PeerProcess.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "ShelfStore.h"
#include "UserDefaults.h"
#include "XvfbServer.h"

namespace {

// The person's hand: a client of its own that moves the pointer and presses
// the button through XTEST, each request waited for.
struct Hand {
  explicit Hand(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~Hand() { xcb_disconnect(c); }
  void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  void moveTo(int x, int y) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
    sync();
  }
  void button(bool down) {
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    sync();
  }
  xcb_connection_t* c;
  xcb_window_t root;
};

std::string display;

void pause(double seconds) {
  const double until = MonotonicClock::now() + seconds;
  waitUntil([&] { return MonotonicClock::now() >= until; }, seconds + 1);
}

}  // namespace

TEST(IslandFileDropOnX11, AFileDraggedFromAnotherApplicationLandsOnTheShelf) {
  const QString folder = ShelfStore::folder();
  QTemporaryDir sources;
  const QString path = sources.filePath("field notes.txt");
  QByteArray bytes;
  for (int i = 0; i < 5000; ++i) bytes += char(i * 7);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  NotificationCenter& displayCenter = NotificationCenter::defaultCenter();
  ScreenChangeNotifier::installOn(displayCenter);
  NotificationCenter workspace;
  IslandWindowController island(&IslandWindowController::displaySnapshots, displayCenter, workspace, state,
                                QtScheduler::shared(), NotificationCenter::defaultCenter());
  Hand hand(display);
  hand.moveTo(960, 700);
  island.showWindow();
  IslandPanel* panel = island.islandPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));

  PeerProcess source;
  source.start(QStringLiteral(TOVIK_DRAG_SOURCE), {path});
  ASSERT_TRUE(waitUntil([&] { return source.canReadLine() || source.state() == QProcess::NotRunning; }));
  ASSERT_EQ(source.readLine().trimmed(), "ready");
  pause(0.5);  // mapped and drawn

  hand.moveTo(960, 600);
  hand.button(true);
  // Through the island's edge onto its middle, as a hand would move.
  for (int y = 580; y >= 20; y -= 40) {
    hand.moveTo(960, y);
    pause(0.05);
  }
  // The island takes pointer input once the pointer is on it; the drag finds
  // it at the next move.
  int wiggle = 0;
  ASSERT_TRUE(waitUntil([&] {
    hand.moveTo(960 + (++wiggle % 2) * 2, 20);
    pause(0.05);
    return state.fileDragOver();
  }));
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded && state.view() == IslandView::upload; }));
  for (int y = 24; y <= 60; y += 6) {
    hand.moveTo(960, y);
    pause(0.1);
  }
  hand.button(false);

  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::choose; }, 40));
  EXPECT_FALSE(state.fileDragOver());
  ASSERT_TRUE(state.droppedFile());
  EXPECT_EQ(state.droppedFile()->name, "field notes.txt");
  QFile copy(QDir(folder).filePath("field notes.txt"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bytes);
  EXPECT_TRUE(QDir(folder).entryList({".tovik-import-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/island-xvfb-file-dropped.png");

  ASSERT_TRUE(waitUntil([&] { return source.canReadLine(); }));
  EXPECT_EQ(source.readLine().trimmed(), "copy");
  source.kill();
  source.waitForFinished(20'000);
}

int main(int argc, char** argv) {
  // The shelf lives in a private home.
  QTemporaryDir home;
  ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("file-drop", exitCode);
  if (!x) return exitCode;
  display = x->display();
  x->useForQt();
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
