// The open island of the real program stays live on the real clock: the
// program runs on its own Xvfb with a temporary home, the pointer moves as a
// mouse does, and the screen is read back a second or a fraction apart. The
// clock tile moves from one second to the next, also after the island was
// closed and opened again; "Copied" goes again on the clipboard tile and on
// the clipboard page; a now-playing title too long for its column (mpv with
// mpv-mpris on the private bus) stays readable while it scrolls, and stops
// under the pointer. Opened after a minute's turn, the clock tile shows the
// minute of the wall clock; with music playing, the resting island's
// equaliser moves at its own pace. Without a window manager the island,
// never the active window, shows a shelf file's whole name as its tooltip.
// A tile the pointer left while the island was closed opens plain.

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ClipboardRow.h"
#include "ClipboardView.h"
#include "HomeGridView.h"
#include "ClockWidget.h"
#include "HomeTile.h"
#include "IslandDisplayGeometry.h"
#include "IslandConst.h"
#include "IslandContentView.h"
#include "IslandHeader.h"
#include "MonotonicClock.h"
#include "NowPlayingView.h"
#include "NowPlayingWidget.h"
#include "QtTestSupport.h"
#include "RunningTovik.h"
#include "ShownToolTips.h"
#include "XTestKeys.h"
#include "XvfbCheckMain.h"

namespace {

std::string display;
constexpr int screenWidth = 1920;
const QPoint awayFromIsland(960, 700);
const QPoint onTheNotch(960, 6);

void save(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  image.save(dir + "/island-realtime-" + name + ".png");
}

void pause(double seconds) {
  const double end = MonotonicClock::now() + seconds;
  while (MonotonicClock::now() < end) QThread::msleep(10);
}

// A page's frame on the screen while the island is open on it.
QRect pageFrame(IslandView view) {
  const double top = IslandContentView::topPadding + IslandHeader::height;
  const double left = (screenWidth - IslandConst::expandedWidth) / 2 + IslandContentView::pagePadding;
  const double width = IslandConst::expandedWidth - 2 * IslandContentView::pagePadding;
  const double height = IslandConst::viewLayout(view).height - top - IslandContentView::bottomPadding;
  return QRectF(left, top, width, height).toAlignedRect();
}

// Slot 1 or 2 of the overview, on the screen.
QRect tileFrame(int slot) {
  const QRect page = pageFrame(IslandView::overview);
  const double width = (page.width() - HomeGridView::leadingPadding - HomeGridView::spacing) / 2;
  const double left = page.left() + HomeGridView::leadingPadding + (slot == 1 ? 0 : width + HomeGridView::spacing);
  return QRectF(left, page.top(), width, page.height()).toRect();
}

// The island is open when it covers, dark over the white root window, the
// left edge of the overview's first tile, where no page draws light text.
bool islandOpen(RunningTovik& tovik) {
  const QRect tile = tileFrame(1);
  return qGray(tovik.grab(QRect(QPoint(tile.left() + 3, tile.center().y()), QSize(1, 1))).pixel(0, 0)) < 64;
}

// Pixels of the title's colour: text drawn in it.
int brightPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      n += std::min({qRed(p), qGreen(p), qBlue(p)}) >= 0xC8;
    }
  return n;
}

// Whether `area` shows `expected` again within `limit` seconds.
bool shownAgainWithin(RunningTovik& tovik, const QRect& area, const QImage& expected, double limit) {
  return waitUntil([&] { return tovik.grab(area) == expected; }, limit);
}

class IslandLive : public ::testing::Test {
 protected:
  void startWith(const QJsonObject& defaults) {
    tovik = std::make_unique<RunningTovik>(display, defaults);
    ASSERT_TRUE(tovik->ready());
    tovik->moveTo(awayFromIsland);
  }
  // Starts the program and waits for its launch greeting, which opens the
  // island by itself, to end and the island to rest.
  void launch() {
    tovikprocess::Process& app = tovik->start(TOVIK_APP);
    ASSERT_TRUE(app.started());
    // A busy machine may take a while to start it: a check that went on
    // before it came would click on the greeting.
    ASSERT_TRUE(waitUntil([&] { return islandOpen(*tovik); }, 30)) << "the greeting never came";
    // Closed for a second in a row: a frame between two of the greeting's
    // moves may show the island smaller for a moment.
    std::optional<double> closedSince;
    ASSERT_TRUE(waitUntil([&] {
      if (islandOpen(*tovik)) closedSince.reset();
      else if (!closedSince) closedSince = MonotonicClock::now();
      return closedSince && MonotonicClock::now() - *closedSince >= 1;
    }, 30)) << "the greeting never ended";
    ASSERT_TRUE(app.running()) << app.err();
  }
  void open() {
    tovik->moveTo(onTheNotch + QPoint(-4, 0));
    tovik->moveTo(onTheNotch);
    ASSERT_TRUE(waitUntil([&] { return islandOpen(*tovik); }, 30)) << "the island did not open on hover";
  }
  // Waits until the open island has come in: the shelf tile, which
  // nothing animates, stands still.
  void comeIn() { tovik->settled(tileFrame(2)); }
  void close() {
    tovik->moveTo(awayFromIsland);
    ASSERT_TRUE(waitUntil([&] { return !islandOpen(*tovik); }, 30)) << "the island did not close";
  }
  // The clock tile changes from one second to the next (given a little
  // more on a busy machine; a clock that stands still never does).
  void expectTheClockTicks(const QString& name) {
    const QRect clock = tileFrame(1);
    const QImage first = tovik->grab(clock);
    save(first, name + "-1");
    const bool ticked = waitUntil([&] { return tovik->grab(clock) != first; }, 2.5);
    save(tovik->grab(clock), name + "-2");
    EXPECT_TRUE(ticked) << "the clock tile stood still (" << name.toStdString() << ")";
  }

  std::unique_ptr<RunningTovik> tovik;
};

TEST_F(IslandLive, TheClockTicksWhileOpenAndAfterReopening) {
  startWith({{"homeTile1", "clock"}, {"homeTile2", "shelf"}});
  launch();
  open();
  // The pointer rests on the mascot, inside the open island.
  tovik->moveTo(pageFrame(IslandView::overview).topLeft() + QPoint(40, 40));
  comeIn();
  expectTheClockTicks("clock-open");
  close();
  open();
  tovik->moveTo(pageFrame(IslandView::overview).topLeft() + QPoint(40, 40));
  comeIn();
  expectTheClockTicks("clock-reopened");
}

// The island closed across a minute's turn and opened again shows the wall
// clock's minute on the clock tile at once: the same picture of the time as
// the tile drawn whole, which the pointer on it brings (its border lightens).
TEST_F(IslandLive, TheClockTileShowsTheMinuteItOpensIn) {
  startWith({{"homeTile1", "clock"}, {"homeTile2", "shelf"}});
  launch();
  const QRect tile = tileFrame(1);
  const QRectF content = HomeTile::contentRect(tile, HomeWidget::clock);
  const QRect time = QRectF(content.left(), content.top(), content.width() - ClockWidget::faceSide - 12, 34).toAlignedRect();
  const QPoint onTheMascot = pageFrame(IslandView::overview).topLeft() + QPoint(40, 40);
  auto minuteNow = [] { return QTime::currentTime().minute(); };
  // Drawn once in this minute, then kept while the island is closed.
  open();
  tovik->moveTo(onTheMascot);
  comeIn();
  close();
  for (int round = 1; round <= 2; ++round) {
    const int closedIn = minuteNow();
    ASSERT_TRUE(waitUntil([&] { return minuteNow() != closedIn; }, 65));
    pause(0.5);
    open();
    const int openedIn = minuteNow();
    tovik->moveTo(onTheMascot);
    // Still for half a second: a busy machine may still be springing it open.
    const QImage shown = tovik->settled(time);
    // Its border, which the pointer lightens once the tile is drawn for it.
    const QRect border(tile.left(), tile.center().y() - 20, 2, 40);
    // A move that reached the island while it sprang open may have found no
    // page yet, and the tile hovered in the round before still looks so: the
    // hand moves on the mascot again, and the border settles plain.
    tovik->moveTo(onTheMascot + QPoint(1, 1));
    const QImage plain = tovik->settled(border);
    tovik->moveTo(tile.center());
    EXPECT_TRUE(waitUntil([&] { return tovik->grab(border) != plain; }, 5)) << "the tile never showed the pointer on it";
    const QImage drawnWhole = tovik->settled(time);
    save(shown, QStringLiteral("clock-minute-%1-opened").arg(round));
    save(drawnWhole, QStringLiteral("clock-minute-%1-whole").arg(round));
    ASSERT_EQ(minuteNow(), openedIn) << "the check took too long";
    EXPECT_EQ(shown, drawnWhole) << "opened in a new minute, the tile showed another time (round " << round << ")";
    close();
  }
}

// The hot key closes the island with the pointer resting on a tile, the
// pointer goes elsewhere meanwhile, and the hot key opens the island again:
// the tile is drawn plain, not under a pointer long gone.
TEST_F(IslandLive, ATileThePointerLeftWhileTheIslandWasClosedOpensPlain) {
  startWith({{"homeTile1", "clock"}, {"homeTile2", "shelf"}, {"hotkeyEnabled", true}});
  launch();
  const QRect tile = tileFrame(2);
  const QRect border(tile.left(), tile.center().y() - 20, 2, 40);
  const auto hotKey = [&] { XTestKeys::defaultHotKey(tovik->connection(), tovik->root()); };
  hotKey();
  ASSERT_TRUE(waitUntil([&] { return islandOpen(*tovik); }, 30)) << "the hot key did not open the island";
  comeIn();
  const QImage plain = tovik->settled(border);
  save(tovik->grab(tile), "tile-plain");
  // The hand comes to rest on the tile: the island takes the pointer once it
  // sees it there, and the page hears it at the next move.
  int steps = 0;
  ASSERT_TRUE(waitUntil([&] {
    tovik->moveTo(tile.center() + QPoint(steps++ % 2, 0));
    pause(0.05);
    return tovik->grab(border) != plain;
  }, 5)) << "the tile never showed the pointer on it";
  hotKey();
  ASSERT_TRUE(waitUntil([&] { return !islandOpen(*tovik); }, 30)) << "the hot key did not close the island";
  tovik->moveTo(awayFromIsland);
  hotKey();
  ASSERT_TRUE(waitUntil([&] { return islandOpen(*tovik); }, 30)) << "the hot key did not open the island again";
  comeIn();
  save(tovik->grab(tile), "tile-reopened");
  EXPECT_EQ(tovik->settled(border), plain) << "the tile is drawn under the pointer that left it";
}

// With mpv playing on the private bus, the resting island's wing shows the
// equaliser, whose bars step up to 20 times a second: pictures a tenth of a
// second apart differ, also while the mascot beside the notch draws its own
// frames.
TEST_F(IslandLive, TheRestingEqualiserMovesWhileMusicPlays) {
  const std::string mpv = XvfbServer::findOnPath("mpv");
  if (mpv.empty() || !QFile::exists(QStringLiteral("/usr/lib/mpv-mpris/mpris.so")))
    GTEST_SKIP() << "mpv or mpv-mpris is not installed";
  startWith({{"homeTile1", "clock"}, {"homeTile2", "shelf"}});
  ASSERT_TRUE(tovik
                  ->start(mpv, {"--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=null", "--no-video",
                                "--idle=no", "--really-quiet", "av://lavfi:sine=frequency=440:duration=600"})
                  .started());
  launch();
  // The wing right of the notch, in the resting island.
  const double halfIsland = (IslandDisplayGeometry::fallbackNotchWidth + IslandConst::compactExtraWidth) / 2;
  const QRect wing = QRectF(screenWidth / 2.0 + IslandDisplayGeometry::fallbackNotchWidth / 2, 0,
                            halfIsland - IslandDisplayGeometry::fallbackNotchWidth / 2, 30).toAlignedRect();
  ASSERT_TRUE(waitUntil([&] { return brightPixels(tovik->grab(wing)) > 4; }, 15)) << "the wing showed no equaliser";
  std::vector<QImage> pictures;
  for (int i = 0; i < 20; ++i) {
    pictures.push_back(tovik->grab(wing));
    pause(0.1);
  }
  std::vector<QImage> looks;
  for (const QImage& picture : pictures)
    if (std::find(looks.begin(), looks.end(), picture) == looks.end()) looks.push_back(picture);
  for (size_t i = 0; i < 3; ++i) save(pictures[i], QStringLiteral("wing-equaliser-%1").arg(i));
  EXPECT_GE(looks.size(), 8u) << "the equaliser barely moved";
}

// The shelf tile shortens a long name; hovering its file shows the whole of
// it as a tooltip, which goes when the pointer leaves.
TEST_F(IslandLive, TheShelfTileShowsAFilesWholeNameAsItsTooltip) {
  startWith({{"homeTile1", "clock"}, {"homeTile2", "shelf"}});
  const QString name = QStringLiteral("quarterly-report-for-the-board-of-directors-final.txt");
  const auto inbox = tovik->home().path() / ".local/share/Tovik/inbox";
  tovikprocess::fs::create_directories(inbox);
  std::ofstream(inbox / name.toStdString()) << "three";
  launch();
  open();
  const QRectF content = HomeTile::contentRect(tileFrame(2), HomeWidget::shelf);
  const QPoint onTheFile(int(content.center().x()), int(content.bottom() - 30));
  tovik->moveTo(onTheFile + QPoint(-3, 0));
  pause(0.1);
  tovik->moveTo(onTheFile);
  std::vector<QRect> tips;
  ASSERT_TRUE(waitUntil([&] { return !(tips = shownToolTips(display)).empty(); }, 6)) << "no tooltip";
  save(tovik->grab(tips.front().adjusted(-4, -4, 4, 4)), "shelf-tooltip");
  EXPECT_TRUE(holdsWhole(tips.front(), name)) << "not the whole name";
  // On one line, not broken at its hyphens.
  EXPECT_LT(tips.front().height(), 2 * QFontMetricsF(QToolTip::font()).lineSpacing()) << "the name is broken";
  tovik->moveTo(awayFromIsland);
  EXPECT_TRUE(waitUntil([&] { return shownToolTips(display).empty(); }, 5)) << "the tooltip stayed";
}

TEST_F(IslandLive, CopiedGoesAgainOnTheClipboardTileAndPage) {
  const std::string xclip = XvfbServer::findOnPath("xclip");
  if (xclip.empty()) GTEST_SKIP() << "xclip is not installed";
  startWith({{"homeTile1", "clock"}, {"homeTile2", "clipboard"}, {"clipboardEnabled", true}});
  launch();
  // Another application copies a text, which the history keeps.
  ASSERT_TRUE(tovik->start(xclip, {"-selection", "clipboard", "-i"}, "A text copied in another application").started());
  open();

  // The tile: "Copy again" at the bottom-left of its content.
  const QRect tile = tileFrame(2);
  const QRectF content = HomeTile::contentRect(tile, HomeWidget::clipboard);
  const QPoint pill = QPointF(content.left() + 24, content.bottom() - 9).toPoint();
  const QRect pillRow = QRectF(content.left(), content.bottom() - 26, content.width(), 28).toAlignedRect();
  tovik->moveTo(pill);
  // Still for a second: on a busy machine frames may come half a second apart.
  const QImage copyAgain = tovik->settled(pillRow, 1);
  save(copyAgain, "tile-copy-again");
  tovik->clickAt(pill);
  // How soon "Copied" comes is not what is checked here: a busy machine may
  // take its time to deliver the click.
  ASSERT_TRUE(waitUntil([&] { return tovik->grab(pillRow) != copyAgain; }, 3)) << "the tile showed no \"Copied\"";
  save(tovik->grab(pillRow), "tile-copied");
  // "Copied" shows for 1.2 s; a machine busy with other tests may draw its
  // going late, so what is checked is that it goes, not how soon.
  EXPECT_TRUE(shownAgainWithin(*tovik, pillRow, copyAgain, 8)) << "\"Copied\" stayed on the tile";

  // The page, opened by a tap on the tile away from its pill: a click on
  // the newest row marks it "Copied" for a moment.
  tovik->clickAt(QPoint(tile.center().x(), tile.top() + 14));
  const QRect page = pageFrame(IslandView::clipboard);
  const double rowTop = ClipboardView::listInset + 16 + 3;  // under the header line
  const QRect row = QRectF(page.left() + ClipboardView::leadingInset, page.top() + rowTop,
                           page.width() - ClipboardView::leadingInset - ClipboardView::trailingInset, ClipboardRow::height)
                        .toAlignedRect();
  tovik->settled(row);  // the page has come in
  tovik->moveTo(row.center());
  const QImage hovered = tovik->settled(row, 1);
  save(hovered, "page-row-hovered");
  tovik->clickAt(row.center());
  ASSERT_TRUE(waitUntil([&] { return tovik->grab(row) != hovered; }, 3)) << "the row showed no \"Copied\"";
  save(tovik->grab(row), "page-row-copied");
  EXPECT_TRUE(shownAgainWithin(*tovik, row, hovered, 8)) << "\"Copied\" stayed on the row";

  // The hovered row follows the pointer: off the rows it is drawn plain.
  tovik->moveTo(QPoint(row.center().x(), page.bottom() - 4));
  EXPECT_TRUE(waitUntil([&] { return tovik->grab(row) != hovered; }, 2)) << "the row stayed hovered";
}

TEST_F(IslandLive, ALongNowPlayingTitleStaysReadableWhileItScrolls) {
  const std::string mpv = XvfbServer::findOnPath("mpv");
  if (mpv.empty() || !QFile::exists(QStringLiteral("/usr/lib/mpv-mpris/mpris.so")))
    GTEST_SKIP() << "mpv or mpv-mpris is not installed";
  startWith({{"homeTile1", "clock"}, {"homeTile2", "nowPlaying"}});
  ASSERT_TRUE(tovik
                  ->start(mpv, {"--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=null", "--no-video",
                                "--idle=no", "--really-quiet",
                                "--force-media-title=A Remarkably Long Title That Never Fits Its Column On The Island",
                                "av://lavfi:sine=frequency=440:duration=600"})
                  .started());
  launch();
  open();
  // On the overview the tile's title scrolls too, past its pause, and stays
  // readable. The pointer rests on the mascot, away from the title.
  const QRectF tileContent = HomeTile::contentRect(tileFrame(2), HomeWidget::nowPlaying);
  const double titleLeft = tileContent.left() + NowPlayingWidget::artworkSide(tileContent.size()) + NowPlayingWidget::spacing;
  const QRect tileTitle = QRectF(titleLeft, tileContent.top(), tileContent.right() - titleLeft, 18).toAlignedRect();
  tovik->moveTo(pageFrame(IslandView::overview).topLeft() + QPoint(40, 40));
  // The player may take a while to announce its track on a busy machine.
  ASSERT_TRUE(waitUntil([&] { return brightPixels(tovik->grab(tileTitle)) > 20; }, 15)) << "the tile showed no track";
  const QImage tileStart = tovik->grab(tileTitle);
  EXPECT_TRUE(waitUntil([&] { return tovik->grab(tileTitle) != tileStart; }, 8)) << "the tile's title never scrolled";
  // Read from one grab: a busy machine may draw a frame between two grabs.
  QImage scrolled;
  EXPECT_TRUE(waitUntil(
      [&] {
        scrolled = tovik->grab(tileTitle);
        return scrolled != tileStart && brightPixels(scrolled) > brightPixels(tileStart) / 3;
      },
      8))
      << "the tile's scrolled title is blank";
  save(scrolled, "tile-title-scrolled");

  // A tap on the tile's artwork opens the page, once the island has come in
  // and the tile shows the player.
  const QPoint artwork = tileContent.topLeft().toPoint() + QPoint(20, 20);
  const QRect artworkArea(artwork - QPoint(16, 16), QSize(32, 32));
  const QImage tileArtwork = tovik->settled(artworkArea);
  tovik->clickAt(artwork);
  ASSERT_TRUE(waitUntil([&] { return tovik->grab(artworkArea) != tileArtwork; }, 3)) << "the page did not open";
  const QRect page = pageFrame(IslandView::nowPlaying);
  tovik->moveTo(page.topLeft() + QPoint(40, page.height() / 2));  // on the mascot

  // The title's band: the column between artwork and buttons, above the
  // artist's line.
  const double left = NowPlayingView::leadingInset + NowPlayingView::artworkSide + NowPlayingView::spacing;
  const double right = page.width() - NowPlayingView::trailingInset - 2 * NowPlayingView::transportSide -
                       NowPlayingView::playSide - 2 * NowPlayingView::transportSpacing - NowPlayingView::spacing;
  const QRect title(page.left() + int(left), page.top(), int(right - left), page.height() / 2 - 8);
  // The page has come in: its buttons stand still.
  tovik->settled(QRect(page.left() + int(right), page.top(), page.width() - int(right), page.height()));
  std::vector<int> bright;
  std::vector<QImage> frames;
  for (int i = 0; i < 10; ++i) {
    frames.push_back(tovik->grab(title));
    save(frames.back(), QStringLiteral("title-%1").arg(i));
    bright.push_back(brightPixels(frames.back()));
    pause(0.3);
  }
  // Past its two seconds' pause it moves on at every frame.
  const auto moved = std::count_if(frames.begin() + 1, frames.end(), [&](const QImage& f) { return f != frames.front(); });
  EXPECT_GE(moved, 4) << "the title stood still";
  const int most = *std::max_element(bright.begin(), bright.end());
  ASSERT_GT(most, 40) << "no title on the page";
  const auto readable = std::count_if(bright.begin(), bright.end(), [&](int n) { return n >= most / 3; });
  EXPECT_GE(readable, 8) << "the title was blank in " << 10 - readable << " of 10 frames";

  // The pointer on the title (its row of most text) stops it.
  const QImage& fullest = frames[size_t(std::max_element(bright.begin(), bright.end()) - bright.begin())];
  int textRow = 0, mostInRow = -1;
  for (int y = 0; y < fullest.height(); ++y)
    if (const int n = brightPixels(fullest.copy(0, y, fullest.width(), 1)); n > mostInRow) textRow = y, mostInRow = n;
  tovik->moveTo(QPoint(title.center().x(), title.top() + textRow));
  const QImage still = tovik->settled(title, 1);
  pause(0.6);
  EXPECT_EQ(tovik->grab(title), still) << "the title scrolled under the pointer";
}

}  // namespace

int main(int argc, char** argv) { return runChecksOnOwnXvfb("live island", display, argc, argv); }
