// The shelf and clipboard tiles in the home grid, on a shelf folder of the
// test's and an in-memory clipboard: counts and the three newest copies,
// dragging a copy out, the clipboard tile's three states and "Copy again",
// and pictures of both tiles in each state under build/screenshots/tiles/.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ClipboardRow.h"
#include "ClipboardWidget.h"
#include "DrawnTexts.h"
#include "ManualScheduler.h"
#include "Pasteboard.h"
#include "ShelfStore.h"
#include "ShelfWidget.h"
#include "TileTestSupport.h"

namespace {

struct ShelfAndClipboardTiles : ::testing::Test {
  ShelfAndClipboardTiles() {
    h.state.homeTile1.set(HomeWidget::shelf);
    h.state.homeTile2.set(HomeWidget::clipboard);
    h.state.clipboardEnabled.set(true);
    history.start();
    grid = std::make_unique<HomeGridView>(sources(), [this] { return h.wallClock; });
    grid->setSize(h.pageSize);
  }

  HomeTile::Sources sources() {
    HomeTile::Sources s = h.sources();
    s.shelf = &shelf;
    s.clipboard = &history;
    s.playSound = [this](const QString& name) { sounds << name; };
    s.startDrag = [this](const QUrl& url) { dragged << url; };
    return s;
  }
  void addCopies(int count) {
    QDir().mkpath(dir.filePath("inbox"));
    for (int i = 0; i < count; ++i) {
      QFile f(dir.filePath(QStringLiteral("inbox/file %1.txt").arg(i)));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.setFileTime(QDateTime::currentDateTime().addSecs(i - 100), QFileDevice::FileModificationTime);
    }
    shelf.reload();
  }
  void copy(const QString& text) {
    pasteboard.setContents({{MemoryPasteboard::plainText, text.toUtf8()}});
    scheduler.advance(ClipboardHistory::pollInterval);
  }
  QStringList controlNames() {
    QStringList names;
    for (const auto& c : grid->controls()) names << c.name;
    return names;
  }
  std::optional<IslandPage::Control> named(const QString& name) {
    for (const auto& c : grid->controls())
      if (c.name == name) return c;
    return std::nullopt;
  }

  TileHarness h;
  QTemporaryDir dir;
  ShelfStore shelf{dir.filePath("inbox")};
  MemoryPasteboard pasteboard;
  ManualScheduler scheduler;
  ClipboardHistory history{{.pasteboard = &pasteboard,
                            .frontApplication = [] { return ClipboardHistory::FrontApplication{}; },
                            .scheduler = &scheduler,
                            .now = [this] { return h.wallClock; },
                            .enabled = [this] { return h.state.clipboardEnabled(); }}};
  QStringList sounds;
  QList<QUrl> dragged;
  std::unique_ptr<HomeGridView> grid;
};

TEST_F(ShelfAndClipboardTiles, TheShelfTileShowsTheThreeNewestCopies) {
  const struct {
    int files;
    QStringList cells;
  } cases[] = {{0, {}}, {1, {"file 0.txt"}}, {5, {"file 4.txt", "file 3.txt", "file 2.txt"}}};
  for (const auto& c : cases) {
    QDir(dir.filePath("inbox")).removeRecursively();
    addCopies(c.files);
    QStringList cells;
    for (const auto& control : grid->controls())
      if (control.role == QAccessible::ListItem) cells << control.name;
    EXPECT_EQ(cells, c.cells) << c.files;
  }
}

TEST_F(ShelfAndClipboardTiles, DraggingACellCarriesTheCopyAndATapOpensTheShelf) {
  addCopies(2);
  const auto cell = named("file 1.txt");
  ASSERT_TRUE(cell);
  EXPECT_TRUE(grid->toolTipAt(cell->rect.center()).contains("file 1.txt"));
  ASSERT_TRUE(grid->press(cell->rect.center(), 100));
  grid->drag(cell->rect.center() + QPointF(10, 0), 100);
  grid->release(cell->rect.center() + QPointF(10, 0), 100);
  EXPECT_EQ(dragged, QList<QUrl>{shelf.files().front()});
  EXPECT_EQ(h.state.view(), IslandView::overview);  // a drag is no tap
  const QPointF caption = grid->tileRect(1).topLeft() + QPointF(30, 20);
  ASSERT_TRUE(grid->press(caption, 100));
  grid->release(caption, 100);
  EXPECT_EQ(h.state.view(), IslandView::upload);
}

TEST_F(ShelfAndClipboardTiles, TheClipboardTileTurnsOnCopiesAgainAndMarksItForAWhile) {
  h.state.clipboardEnabled.set(false);
  EXPECT_TRUE(controlNames().contains("Turn on"));
  click(*grid, *named("Turn on"), 100);
  EXPECT_TRUE(h.state.clipboardEnabled());
  EXPECT_FALSE(controlNames().contains("Copy again"));  // nothing copied yet
  copy("first line\n\n  second line  \n");
  ASSERT_EQ(history.items().front().text, "first line\n\n  second line  \n");
  EXPECT_EQ(ClipboardRow::joinedLines(history.items().front().text), "first line   second line  ");
  click(*grid, *named("Copy again"), 100);
  EXPECT_EQ(sounds, QStringList{"new-blip"});
  EXPECT_EQ(history.items().size(), 1);
  EXPECT_EQ(pasteboard.string(), "first line\n\n  second line  \n");
  EXPECT_TRUE(controlNames().contains("Copied"));
  EXPECT_LE(*grid->nextRedraw(100), 100 + 1.2 + 1.0 / 60);  // a frame after its moment at most
  h.wallClock = h.wallClock.addMSecs(600);
  click(*grid, *named("Copied"), 100);  // pressed again: still ends 1.2 s after the first
  h.wallClock = h.wallClock.addMSecs(600);
  EXPECT_TRUE(controlNames().contains("Copy again"));
}

// The island draws a step due by its next frame ahead, for that step's
// moment: the tile drawn for the moment "Copied" ends reads "Copy again",
// whatever the time of day is while it is drawn.
TEST_F(ShelfAndClipboardTiles, CopiedDrawnAheadOfItsEndIsGone) {
  double clockNow = 100;
  HomeGridView grid(sources(), [this] { return h.wallClock; }, [&] { return clockNow; });
  grid.setSize(h.pageSize);
  copy("a text copied elsewhere");
  const QImage copyAgain = renderPage(grid, clockNow);
  for (const auto& c : grid.controls())
    if (c.name == ClipboardWidget::copyAgain) click(grid, c, clockNow);
  ASSERT_NE(renderPage(grid, clockNow), copyAgain) << "no \"Copied\"";
  const double due = *grid.nextRedraw(clockNow);
  EXPECT_EQ(renderPage(grid, due), copyAgain) << "drawn ahead, \"Copied\" outlives its moment";
  EXPECT_GT(*grid.nextRedraw(due), due + 1) << "nothing is left to change";
}

// The island draws each part of a page a page asks for, at the moment it
// asks. Here the clock's next second is due within the frame after "Copied"
// ends, before the clipboard tile's own redraw, and is drawn alone: read
// then, the tile's change lies behind it and must still be asked for.
TEST_F(ShelfAndClipboardTiles, CopiedEndsAlsoWhenTheClocksSecondIsDrawnFirst) {
  h.state.homeTile1.set(HomeWidget::clock);
  const QDateTime start(QDate(2026, 12, 16), QTime(15, 0, 57, 805), Qt::LocalTime);  // "Copied" ends at 59.005
  h.wallClock = start;
  double clockNow = 100;
  HomeGridView grid(sources(), [this] { return h.wallClock; }, [&] { return clockNow; });
  grid.setSize(h.pageSize);
  copy("a text copied elsewhere");
  for (const auto& c : grid.controls())
    if (c.name == ClipboardWidget::copyAgain) click(grid, c, clockNow);
  auto drawn = [&](QImage& image, const QRectF& area) {
    QPainter p(&image);
    p.setClipRect(area);
    p.fillRect(area, Qt::black);
    grid.paint(p, clockNow);
  };
  const QRectF page(QPointF(0, 0), h.pageSize);
  // What the island keeps: the whole page once, then each part it is told
  // of, at its moment.
  QImage shown(h.pageSize.toSize(), QImage::Format_ARGB32_Premultiplied);
  drawn(shown, page);
  while (clockNow < 103) {
    const double next = *grid.nextRedraw(clockNow);
    const QRectF area = grid.redrawRect(clockNow);
    clockNow = next;
    h.wallClock = start.addMSecs(std::llround((clockNow - 100) * 1000));
    drawn(shown, area);
  }
  QImage whole(shown.size(), shown.format());
  drawn(whole, page);
  EXPECT_EQ(shown, whole) << "\"Copied\" stayed on the tile";
}

// The empty shelf's two texts are never cut, at either pixel ratio.
TEST_F(ShelfAndClipboardTiles, TheEmptyShelfTilesTextsAreWholeAt1xAnd2x) {
  for (double dpr : {1.0, 2.0}) {
    saveShot(renderPage(*grid, 100, dpr), QStringLiteral("shelf-empty@%1x.png").arg(dpr));
    const TextsDrawn drawn = drawnTexts(h.pageSize, dpr, [&](QPainter& p) { grid->paint(p, 100); });
    EXPECT_FALSE(drawn.anyElided()) << drawn.texts.join(" | ").toStdString();
    EXPECT_TRUE(drawn.showsWhole(ShelfWidget::emptyTitle)) << dpr;
    EXPECT_TRUE(drawn.showsWhole(ShelfWidget::emptyDetail)) << drawn.texts.join(" | ").toStdString();
  }
}

TEST_F(ShelfAndClipboardTiles, Pictures) {
  h.state.clipboardEnabled.set(false);
  saveShot(renderPage(*grid), "shelf-empty-clipboard-off.png");
  h.state.clipboardEnabled.set(true);
  addCopies(1);
  saveShot(renderPage(*grid), "shelf-one-clipboard-empty.png");
  QDir(dir.filePath("inbox")).removeRecursively();
  addCopies(4);
  QFile f(dir.filePath("inbox/a very long file name that will not fit in the cell.pdf"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  shelf.reload();
  copy("Meeting notes:\nship the shelf tile on Friday, then review the clipboard tile with the team.");
  saveShot(renderPage(*grid), "shelf-five-clipboard-newest.png");
  click(*grid, *named("Copy again"), 100);
  saveShot(renderPage(*grid), "shelf-five-clipboard-copied.png");
}

}  // namespace
