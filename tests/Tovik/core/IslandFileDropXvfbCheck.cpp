// Files dragged from another application onto the real island on a real X
// server: the drag program starts the drag, XTEST moves the pointer onto the
// island and lets go, and the copy lands on the shelf byte for byte; things
// that are not files are refused each for its own reason, which the wheel
// brings into view.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "AppState.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandWindowController.h"
#include "NotificationCenter.h"
#include "PeerProcess.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "ShelfFileStorage.h"
#include "ShelfStore.h"
#include "UploadView.h"
#include "UserDefaults.h"
#include "XTestPerson.h"
#include "XvfbServer.h"

namespace {


std::string display;

void pause(double seconds) {
  const double until = MonotonicClock::now() + seconds;
  waitUntil([&] { return MonotonicClock::now() >= until; }, seconds + 1);
}

}  // namespace

class IslandFileDropOnX11 : public ::testing::Test {
 protected:
  IslandFileDropOnX11() {
    ScreenChangeNotifier::installOn(NotificationCenter::defaultCenter());
    island = std::make_unique<IslandWindowController>(&IslandWindowController::displaySnapshots,
                                                      NotificationCenter::defaultCenter(), workspace, state,
                                                      QtScheduler::shared(), NotificationCenter::defaultCenter());
  }
  ~IslandFileDropOnX11() override {
    if (source.state() != QProcess::NotRunning) {
      source.kill();
      source.waitForFinished(20'000);
    }
    island.reset();
    drainEvents();
  }

  // Another application drags `paths` onto the island, as a hand would
  // move: from below, through the island's edge onto its middle, and lets go.
  void dropOnIsland(const QStringList& paths) {
    hand.moveTo(QPointF(960, 700));
    island->showWindow();
    IslandPanel* panel = island->islandPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    source.start(QStringLiteral(TOVIK_DRAG_SOURCE), paths);
    ASSERT_TRUE(waitUntil([&] { return source.canReadLine() || source.state() == QProcess::NotRunning; }));
    ASSERT_EQ(source.readLine().trimmed(), "ready");  // mapped and drawn

    // Straight up onto the resting island, where the button comes up once
    // the island has opened for the drag, without a last move.
    hand.moveTo(QPointF(960, 600));
    hand.press();
    for (int y = 580; y >= 20; y -= 40) {
      hand.moveTo(QPointF(960, y));
      pause(0.03);  // a brisk hand
    }
    const bool taken = waitUntil([&] {
      return state.fileDragOver() && state.mode() == IslandMode::expanded && state.view() == IslandView::upload;
    });
    hand.release();
    ASSERT_TRUE(taken) << "the island never took the drag";
  }

  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter workspace;
  std::unique_ptr<IslandWindowController> island;
  XTestPerson hand{display};
  PeerProcess source;
};

TEST_F(IslandFileDropOnX11, AFileDraggedFromAnotherApplicationLandsOnTheShelf) {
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
  dropOnIsland({path});

  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::choose; }, 40));
  EXPECT_FALSE(state.fileDragOver());
  ASSERT_TRUE(state.droppedFile());
  EXPECT_EQ(state.droppedFile()->name, "field notes.txt");
  QFile copy(QDir(folder).filePath("field notes.txt"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bytes);
  EXPECT_TRUE(QDir(folder).entryList({".tovik-import-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
  saveScreen("island-xvfb-file-dropped.png");

  ASSERT_TRUE(waitUntil([&] { return source.canReadLine(); }));
  EXPECT_EQ(source.readLine().trimmed(), "copy");
}

// A good file dropped with things that are not files: the file is saved,
// each of the others is refused for its own reason, and the wheel over the
// notice brings every refusal into view.
TEST_F(IslandFileDropOnX11, EveryRefusedItemOfADropCanBeReadWithItsOwnReason) {
  using Failure = ShelfFileStorage::Failure;
  QTemporaryDir sources;
  const QString dir = sources.path() + QLatin1Char('/');
  {
    QFile f(dir + "keep.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "pipe").constData(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, QFile::encodeName(dir + "socket").constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(QDir().mkpath(dir + "folder"));
  ASSERT_EQ(::symlink("gone", QFile::encodeName(dir + "dangling").constData()), 0);
  const QStringList paths{dir + "keep.txt", dir + "pipe", dir + "socket", "/dev/zero", dir + "folder", dir + "dangling"};
  dropOnIsland(paths);

  ASSERT_TRUE(waitUntil([&] { return state.shelfImportFailure().has_value(); }, 40));
  const ShelfImportFailure failure = *state.shelfImportFailure();
  EXPECT_EQ(failure.savedCount, 1);
  EXPECT_EQ(failure.message.split('\n'),
            QStringList({"pipe: " + Failure::pipe, "socket: " + Failure::socket, "zero: " + Failure::device,
                         "folder: " + Failure::folder, "dangling: " + Failure::brokenLink}));
  ASSERT_TRUE(waitUntil([&] { return state.view() == IslandView::upload; }));

  // The wheel over the notice: every line comes into view.
  IslandRootView* view = island->rootView();
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  auto* upload = dynamic_cast<UploadView*>(&view->container().contentView().page(IslandView::upload));
  ASSERT_TRUE(upload);
  std::optional<QPointF> message;
  for (const IslandPage::Control& c : view->pageControls())
    if (c.role == QAccessible::StaticText) message = view->mapToGlobal(c.rect.center());
  ASSERT_TRUE(message);
  hand.moveTo(*message);
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  saveScreen("island-xvfb-refused-first.png");
  const QRect notice(view->mapToGlobal(QPoint(0, 0)), view->size());
  const QImage before = QGuiApplication::primaryScreen()->grabWindow(0, notice.x(), notice.y(), notice.width(), notice.height()).toImage();
  QStringList seen;
  const auto shownText = [&] {
    for (const IslandPage::Control& c : view->pageControls())
      if (c.role == QAccessible::StaticText) return c.value;
    return QString();
  };
  seen << shownText();
  for (int step = 0; step < 12; ++step) {
    hand.wheel(1);  // a line down, taken in when it returns
    seen << shownText();
  }
  EXPECT_GT(upload->failureFirstLine(), 0) << "the wheel moved nothing";
  for (const QString& name : {"pipe:", "socket:", "zero:", "folder:", "dangling:"})
    EXPECT_TRUE(seen.join('\n').contains(name)) << name.toStdString() << " never came into view";
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  const QImage after = QGuiApplication::primaryScreen()->grabWindow(0, notice.x(), notice.y(), notice.width(), notice.height()).toImage();
  EXPECT_NE(before, after) << "the screen never showed the later lines";
  saveScreen("island-xvfb-refused-scrolled.png");
  ::close(sock);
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
