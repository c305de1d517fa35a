// The shelf strip, its tiles and the failed-import notice on the upload
// page, and the file-ready page: counts, the clear confirmation, the tile
// menu, dragging a copy out, the details line, and pictures under
// build/screenshots/pages/.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include "ChooseView.h"
#include "DrawnTexts.h"
#include "PageTestSupport.h"
#include "PageTexts.h"
#include "ShelfFile.h"
#include "ShelfImportFailureView.h"
#include "ShelfStore.h"
#include "UploadView.h"

namespace {

// Gives each test its own temporary inbox directory, a store reading it and an upload page of the
// harness's page size over both. Copies go in through addCopy(). The page's two outgoing services
// only record the URLs they are handed, so a test can check what would be shown in a folder or
// dragged away without either happening.
struct ShelfPages : ::testing::Test {
  ShelfPages() { upload.setSize(h.pageSize); }

  // Writes the file straight into the inbox instead of importing it, then reloads the store so the
  // copy is listed by the time the caller goes on. `bytes` is the size, and `secondsAgo` backdates
  // the file so that a test can decide which copy is the newer one.
  QUrl addCopy(const QString& name, qint64 bytes = 0, int secondsAgo = 0) {
    QDir().mkpath(dir.filePath("inbox"));
    QFile f(dir.filePath("inbox/" + name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    // setFileTime() works only on an open file, so it has to come before close().
    f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
    f.close();
    shelf.reload();
    return QUrl::fromLocalFile(dir.filePath("inbox/" + name));
  }
  QRectF strip() const { return upload.contentRect(); }
  // Uses the same strip rectangle that the tests pass to menu(), so the point also serves for
  // presses and tooltips on the page.
  QPointF tileCentre(qsizetype i) const { return upload.shelfView().tileRect(strip(), i).center(); }

  // The order of these members matters: the store takes its path from `dir`, and the page takes
  // the harness's state and the store, so each must be constructed before what uses it and
  // destroyed after it.
  PageHarness h;
  QTemporaryDir dir;
  ShelfStore shelf{dir.filePath("inbox")};
  QList<QUrl> revealed, dragged;
  UploadView upload{h.state, shelf, [](const QList<QUrl>&) {},
                    ShelfView::Services{[this](const QUrl& u) { revealed << u; }, [this](const QUrl& u) { dragged << u; }}};
};

// Zero takes the plural too, so the singular is a case for exactly 1 and not for "less than 2".
TEST(ShelfCount, OneFileIsSingularEveryOtherCountPlural) {
  EXPECT_EQ(PageTexts::Shelf::count(0), "0 files");
  EXPECT_EQ(PageTexts::Shelf::count(1), "1 file");
  EXPECT_EQ(PageTexts::Shelf::count(5), "5 files");
}

// The first round cancels and must leave both files; the second confirms and must empty the
// store's list as well as the directory on disk. Each button is looked up just before its click
// because Cancel and the confirmation belong to the question, which is there only after "Clear".
TEST_F(ShelfPages, ClearAsksFirstAndOnlyTheConfirmationEmptiesTheShelf) {
  addCopy("a.txt");
  addCopy("b.txt");
  click(upload, *control(upload, QAccessible::Button, PageTexts::Shelf::clear), h.now);
  EXPECT_TRUE(upload.shelfView().confirmingClear());
  click(upload, *control(upload, QAccessible::Button, PageTexts::Shelf::cancel), h.now);
  EXPECT_FALSE(upload.shelfView().confirmingClear());
  EXPECT_EQ(shelf.files().size(), 2);
  click(upload, *control(upload, QAccessible::Button, PageTexts::Shelf::clear), h.now);
  click(upload, *control(upload, QAccessible::Button, PageTexts::Shelf::clearConfirm), h.now);
  EXPECT_FALSE(upload.shelfView().confirmingClear());
  EXPECT_TRUE(shelf.files().isEmpty());
  EXPECT_TRUE(QDir(dir.filePath("inbox")).isEmpty());
}

TEST_F(ShelfPages, TheTileMenuSendsShowsAndRemovesTheCopy) {
  // A minute older than report.pdf, so the newer copy is tile 0. With equal times the order of the
  // two would not be settled and the menu could belong to either.
  addCopy("old.txt", 0, 60);
  const QUrl url = addCopy("report.pdf");
  auto menu = upload.shelfView().menu(strip(), tileCentre(0));
  ASSERT_TRUE(menu);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, QStringList({"Send by email", "Show in Folder", "-", "Remove shelf copy"}));
  // The indexes count the separator: 0 sends, 1 shows, 2 is the separator and 3 removes. Removing
  // comes last because it deletes the file the other two act on.
  menu->actions()[1]->trigger();
  EXPECT_EQ(revealed, QList<QUrl>{url});
  menu->actions()[0]->trigger();
  EXPECT_EQ(h.state.droppedFile(), (DroppedFile{url, "report.pdf"}));
  EXPECT_EQ(h.state.view(), IslandView::mail);
  menu->actions()[3]->trigger();
  EXPECT_EQ(shelf.files().size(), 1);
  EXPECT_FALSE(QFile::exists(url.toLocalFile()));
  EXPECT_FALSE(upload.shelfView().menu(strip(), strip().topLeft()));  // not on a tile
}

TEST_F(ShelfPages, DraggingATileCarriesTheShelfCopyItself) {
  // The quotes and the "#" need encoding in a URL: a bare "#" would start a fragment and cut the
  // path short. The name must survive the round trip through the drag data below.
  const QUrl url = addCopy("notes \"final\" #2.txt");
  const QPointF at = tileCentre(0);
  ASSERT_TRUE(upload.takesPress(at));
  ASSERT_TRUE(upload.press(at, h.now));
  upload.drag(at + QPointF(2, 0), h.now);
  EXPECT_TRUE(dragged.isEmpty());  // not far enough yet
  // The first move, 2 points, stays under the drag threshold; this one, 12 across and 5 down, is
  // past it and must report the copy exactly once.
  upload.drag(at + QPointF(12, 5), h.now);
  EXPECT_EQ(dragged, QList<QUrl>{url});
  upload.release(at, h.now);
  const auto data = ShelfFile::dragData(url);
  EXPECT_EQ(data->urls(), QList<QUrl>{url});
  // The raw uri-list data ends its line with a line break, which has to be trimmed before the URL
  // is parsed.
  EXPECT_EQ(QUrl::fromEncoded(data->data("text/uri-list").trimmed()).toLocalFile(), url.toLocalFile());
}

// Qt shows a tooltip that looks like HTML as rich text, so a file name with markup in it must
// arrive escaped or it would be rendered as a tag.
TEST_F(ShelfPages, ANameIsPlainTextInItsTooltip) {
  addCopy("<img src=x>.txt");
  const QString tip = upload.toolTipAt(tileCentre(0));
  EXPECT_TRUE(tip.contains("&lt;img src=x&gt;.txt")) << tip.toStdString();
  EXPECT_FALSE(tip.contains("<img"));
}

// The wording turns on whether anything was saved at all: 0 gives the full failure and the plain
// way back, while 1 and 3 both give the partial one. The click at the end shows that going back
// also clears the failure from the state.
TEST_F(ShelfPages, TheFailureNoticeNamesWhatWasSavedAndOffersItsWayBack) {
  const struct {
    int saved;
    QString title, back;
  } cases[] = {{0, "Couldn\u2019t save to shelf", "Back to shelf"},
               {1, "Some files weren\u2019t saved", "Show saved files"},
               {3, "Some files weren\u2019t saved", "Show saved files"}};
  for (const auto& c : cases) {
    const ShelfImportFailure failure{"x", {}, c.saved};
    EXPECT_EQ(ShelfImportFailureView::title(failure), c.title);
    EXPECT_EQ(ShelfImportFailureView::backTitle(failure), c.back);
  }
  h.state.shelfImportFailure.set(ShelfImportFailure{"<b>x.txt</b>: gone", {QUrl::fromLocalFile("/tmp/x.txt")}, 0});
  click(upload, *control(upload, QAccessible::Button, "Back to shelf"), h.now);
  EXPECT_FALSE(h.state.shelfImportFailure());
}

TEST_F(ShelfPages, EveryRefusedFileAndItsReasonCanBeReachedFromTheNotice) {
  QStringList lines;
  for (int i = 1; i <= 6; ++i)
    lines << QStringLiteral("file-%1.bin: The shelf could not take the copy: No space left on device "
                            "(/home/someone/.local/share/Tovik/inbox)")
                 .arg(i);
  const QString message = lines.join('\n');
  h.state.shelfImportFailure.set(ShelfImportFailure{message, {}, 0});
  // Looked up anew on each call, because scrolling changes the control. Its name stays the whole
  // message, which is what finds it, while its value holds just the lines in view.
  const auto text = [&] { return control(upload, QAccessible::StaticText, message); };
  ASSERT_TRUE(text()) << "the whole message is the notice's accessible text";
  EXPECT_TRUE(text()->value.contains("file-1.bin"));
  // The sixth file does not fit at first, so until the notice is scrolled its reason is reachable
  // through the tooltip.
  EXPECT_FALSE(text()->value.contains("file-6.bin"));
  EXPECT_TRUE(upload.toolTipAt(text()->rect.center()).contains("file-6.bin"));
  saveShot(render(upload, h.now, 2), "shelf-failure-many@2x.png");

  // The wheel brings every later line into view, line by line, and no further.
  const QPointF over = text()->rect.center();
  QString seen = text()->value;
  // Forty steps are more than the message needs, so the loop also runs against the end. The text
  // in view is collected after every step, so a line that was skipped over would be missing from
  // `seen`.
  for (int step = 0; step < 40; ++step) {
    upload.scroll(over, -15);
    seen += '\n' + text()->value;
  }
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(seen.contains(QStringLiteral("file-%1.bin:").arg(i))) << i;
  EXPECT_TRUE(text()->value.endsWith("Tovik/inbox)")) << text()->value.toStdString();
  const int last = upload.failureFirstLine();
  // At the end a further scroll returns false and leaves the first line where it was.
  EXPECT_FALSE(upload.scroll(over, -60));
  EXPECT_EQ(upload.failureFirstLine(), last);
  saveShot(render(upload, h.now, 2), "shelf-failure-many-scrolled@2x.png");
  for (int step = 0; step < 40; ++step) upload.scroll(over, 15);
  EXPECT_EQ(upload.failureFirstLine(), 0);

  // The message is no button: a press on it is not taken, the buttons are.
  EXPECT_FALSE(upload.takesPress(over));
  EXPECT_TRUE(upload.takesPress(control(upload, QAccessible::Button, "Try again")->rect.center()));
  // A new failure starts at its first line.
  for (int step = 0; step < 4; ++step) upload.scroll(over, -15);
  // The notice has been scrolled down again before this, so a first line of 0 can come only from
  // the new failure resetting it.
  h.state.shelfImportFailure.set(ShelfImportFailure{message + "\nlast.bin: gone", {}, 1});
  EXPECT_EQ(upload.failureFirstLine(), 0);
}

TEST(FileReadyDetails, TypeSizeAndShelfInThatOrderEachWhenKnown) {
  QTemporaryDir dir;
  // The QFile closes when the lambda returns, which flushes the bytes, so the full size is on disk
  // before details() reads it.
  auto file = [&](const QString& name, qint64 bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    return DroppedFile{QUrl::fromLocalFile(dir.filePath(name)), name};
  };
  // A fixed locale keeps the expected sizes the same on every machine. Units are decimal: 1234567
  // bytes read "1.2 MB" and 2000 read "2.0 kB". A name without a suffix drops the type, a file
  // that is gone drops the size, and no file at all gives "Ready".
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const struct {
    std::optional<DroppedFile> file;
    QString details;
  } cases[] = {
      {file("report.pdf", 1234567), "PDF \u00b7 1.2 MB \u00b7 on your shelf"},
      {file("README", 2000), "2.0 kB \u00b7 on your shelf"},
      {DroppedFile{QUrl::fromLocalFile(dir.filePath("gone.txt")), "gone.txt"}, "TXT \u00b7 on your shelf"},
      {DroppedFile{QUrl::fromLocalFile(dir.filePath("gone")), "gone"}, "on your shelf"},
      {std::nullopt, "Ready"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileReadyContent::details(c.file, en), c.details);
}

// The file card's details and the clear question are never cut: pictures
// at both pixel ratios, and no text drawn with an ellipsis.
TEST_F(ShelfPages, TheFileCardDetailsAndTheClearQuestionAreWholeAt1xAnd2x) {
  const QUrl small = addCopy("notes.txt", 3);
  const QUrl large = addCopy("holiday film.mkv");
  {
    QFile f(large.toLocalFile());
    ASSERT_TRUE(f.resize(qint64(1'300'000'000)));  // sparse: no disk is used
  }
  ChooseView choose(h.state, [](const QUrl&) {});
  choose.setSize(h.pageSize);
  for (const QUrl& url : {small, large}) {
    const DroppedFile file{url, ShelfFile::name(url)};
    h.state.droppedFile.set(file);
    // The default locale here, since this string has to match the one the page itself draws.
    const QString details = FileReadyContent::details(file, QLocale());
    ASSERT_TRUE(details.endsWith("on your shelf")) << details.toStdString();
    for (double dpr : {1.0, 2.0}) {
      saveShot(render(choose, h.now, dpr), QStringLiteral("file-card-%1@%2x.png").arg(QFileInfo(file.name).suffix()).arg(dpr));
      const TextsDrawn drawn = drawnTexts(h.pageSize, dpr, [&](QPainter& p) { choose.paint(p, h.now); });
      EXPECT_FALSE(drawn.anyElided()) << drawn.texts.join(" | ").toStdString();
      EXPECT_TRUE(drawn.showsWhole(details)) << details.toStdString() << " in " << drawn.texts.join(" | ").toStdString();
    }
  }

  // Opens the clear question, which stays up for both pixel ratios and for the button checks after
  // them.
  click(upload, *control(upload, QAccessible::Button, PageTexts::Shelf::clear), h.now);
  for (double dpr : {1.0, 2.0}) {
    saveShot(render(upload, h.now, dpr), QStringLiteral("shelf-clear@%1x.png").arg(dpr));
    const TextsDrawn drawn = drawnTexts(h.pageSize, dpr, [&](QPainter& p) { upload.paint(p, h.now); });
    EXPECT_FALSE(drawn.anyElided()) << drawn.texts.join(" | ").toStdString();
    EXPECT_TRUE(drawn.showsWhole(PageTexts::Shelf::clearTitle));
    EXPECT_TRUE(drawn.showsWhole(PageTexts::Shelf::clearMessage)) << drawn.texts.join(" | ").toStdString();
  }
  // The two capsules stand clear of the card's edges and of the message.
  const QRectF card(QPointF(0, 0), h.pageSize);
  // Both buttons must keep at least 6 points from the top and bottom edges of the page.
  for (const QString& name : {PageTexts::Shelf::cancel, PageTexts::Shelf::clearConfirm}) {
    const auto button = control(upload, QAccessible::Button, name);
    ASSERT_TRUE(button) << name.toStdString();
    EXPECT_GE(card.bottom() - button->rect.bottom(), 6) << name.toStdString();
    EXPECT_GE(button->rect.top(), card.top() + 6) << name.toStdString();
  }
}

// Starts without a dropped file, when "Show in Folder" must do nothing. With one, showing it
// leaves the view on the overview, and sending it moves on to mail.
TEST_F(ShelfPages, TheFileReadyPageShowsTheFileAndSendsItOn) {
  QList<QUrl> shown;
  ChooseView choose(h.state, [&](const QUrl& u) { shown << u; });
  choose.setSize(h.pageSize);
  EXPECT_EQ(choose.content().name(), "File");
  click(choose, *control(choose, QAccessible::Button, "Show in Folder"), h.now);
  EXPECT_TRUE(shown.isEmpty());  // no file: nothing to show
  const QUrl url = addCopy("deck.key", 100);
  h.state.droppedFile.set(DroppedFile{url, "deck.key"});
  click(choose, *control(choose, QAccessible::Button, "Show in Folder"), h.now);
  EXPECT_EQ(shown, QList<QUrl>{url});
  EXPECT_EQ(h.state.view(), IslandView::overview);
  click(choose, *control(choose, QAccessible::Button, "Send by email"), h.now);
  EXPECT_EQ(h.state.view(), IslandView::mail);
}

TEST_F(ShelfPages, Pictures) {
  // Sets the size on every call because the ChooseView made further down has none yet.
  const auto shot = [&](IslandPage& page, const QString& name) {
    page.setSize(h.pageSize);
    saveShot(render(page, h.now, 2), name);
  };
  shot(upload, "shelf-0@2x.png");
  addCopy("quarterly report final version with a very long name (approved).pdf", 1500000, 30);
  shot(upload, "shelf-1@2x.png");
  for (const char* name : {"notes.txt", "photo.png", "song.mp3", "archive.zip"}) addCopy(name, 2000);
  shot(upload, "shelf-5@2x.png");
  // One long-named copy and four short ones make five tiles, all of which must fit in the strip.
  EXPECT_EQ(upload.controls().size(), 1u + 5u);  // "Clear" and the visible tiles
  click(upload, *control(upload, QAccessible::Button, PageTexts::Shelf::clear), h.now);
  shot(upload, "shelf-clear@2x.png");
  h.state.shelfImportFailure.set(ShelfImportFailure{
      "budget.xlsx: The file could not be read. plans.doc: Permission denied while reading the folder.", {}, 0});
  shot(upload, "shelf-failure-none@2x.png");
  h.state.shelfImportFailure.set(ShelfImportFailure{"plans.doc: Permission denied", {}, 2});
  shot(upload, "shelf-failure-some@2x.png");
  ChooseView choose(h.state, [](const QUrl&) {});
  h.state.droppedFile.set(DroppedFile{shelf.files().back(), shelf.files().back().fileName()});
  shot(choose, "choose-file@2x.png");
}

}  // namespace
