/*
 * Drops files on FileDropHandler and checks the resulting state, sounds, shelf contents and view,
 * with the clock and the saves in the test's hands. A call to drop changes the page at once and
 * leaves the save in pending. finishSaves then runs the oldest save together with its completion,
 * and scheduler.advance plays the rest of the animation. A test therefore drops first, finishes
 * the saves next and moves the clock last. The files and copies are real ones in folders that
 * belong to the fixture.
 */
#include "FileDropHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppState.h"
#include "BotEmote.h"
#include "IslandView.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "QtTestSupport.h"
#include "ShelfFolder.h"
#include "ShelfStore.h"
#include "UploadSequenceEngine.h"
#include "UserDefaults.h"

namespace {

// An import on a fake clock whose saves run, for real, when the test says so.
struct Import : ::testing::Test {
  Import() {
    testApplication();
    // Notifications and the play hook write to the same list, so a test can compare the order of
    // sounds and emotes.
    observers.push_back(center.addObserver(NotificationName::botGulp, [this](const Notification&) { events << "gulp"; }));
    observers.push_back(center.addObserver(NotificationName::triggerEmote, [this](const Notification& n) {
      if (n.object.value<BotEmote>() == BotEmote::happy) events << "happy";
    }));
  }

  FileDropHandler::Services services() {
    // runOffMain only queues here: work and done become one closure, and done receives work's
    // result in the same call. Nothing reaches the shelf until finishSaves runs.
    return {.scheduler = &scheduler,
            .notifications = &center,
            .engine = &engine,
            .shelf = &shelf,
            .play = [this](const QString& name) { events << name; },
            .runOffMain = [this](auto work, auto done) { pending.push_back([work, done] { done(work()); }); }};
  }
  void drop(const QList<QUrl>& urls) { FileDropHandler::handle(urls, state, storage, services()); }
  // The oldest import's saves finish.
  void finishSaves() {
    // A failed assertion returns from this function, so front() is not called on an empty vector.
    ASSERT_FALSE(pending.empty());
    auto next = pending.front();
    // Taken off the queue before it runs, so a save queued from inside next() could not upset the
    // erase.
    pending.erase(pending.begin());
    next();
  }

  // Members are built in this order and destroyed in reverse. storage and shelf read dirs.shelf,
  // state takes defaults and engine takes scheduler, so each stands after what it is given.
  ShelfFolder dirs;
  ShelfFileStorage storage{dirs.shelf};
  MemoryUserDefaults defaults;
  AppState state{defaults, {}};
  ManualScheduler scheduler;
  NotificationCenter center;
  std::vector<NotificationCenter::Token> observers;
  UploadSequenceEngine engine{scheduler};
  ShelfStore shelf{dirs.shelf};
  std::vector<std::function<void()>> pending;
  QStringList events;
};

TEST_F(Import, OneFileSwallowsFillsTheBarThenShowsTheFileCard) {
  state.fileDragOver.set(true);
  drop({dirs.source("report.pdf")});
  // No save has run yet: the name, count, page and sounds come from the drop itself.
  EXPECT_EQ(state.shelfImportName, "report.pdf");
  EXPECT_EQ(state.shelfImportCount, 1);
  EXPECT_FALSE(state.fileDragOver());  // a later close does not wait out a drag that ended
  EXPECT_EQ(state.view(), IslandView::uploading);
  EXPECT_EQ(events, QStringList({"gulp", "new-gulp"}));
  EXPECT_TRUE(engine.isActive);

  // Some of the timeline passes before the save ends, so the bar has to finish from a point
  // partway along.
  scheduler.advance(1);
  finishSaves();
  ASSERT_TRUE(state.droppedFile());
  EXPECT_EQ(state.droppedFile()->name, "report.pdf");
  EXPECT_EQ(state.uploadProgress(), 1);
  EXPECT_EQ(shelf.files().size(), 1);
  // The ball runs on from where the timeline stood to the end of the bar.
  scheduler.advance(engine.uploadDuration + UploadSequenceEngine::progressLead - engine.tRef() - 0.01);
  EXPECT_FALSE(events.contains("new-approve"));
  // The advance before stopped 0.01 short of the end of the bar and this one goes 0.01 past it,
  // which ties the sound to that moment.
  scheduler.advance(0.02);
  // mid(2) skips "gulp" and "new-gulp", which were compared above.
  EXPECT_EQ(events.mid(2), QStringList({"new-approve", "happy"}));
  scheduler.advance(FileDropHandler::cardDelay);
  EXPECT_EQ(state.view(), IslandView::choose);
  EXPECT_EQ(state.uploadProgress(), 0);
  EXPECT_FALSE(state.shelfImportID);
  EXPECT_FALSE(state.shelfImportName);
  EXPECT_FALSE(state.uploadStartTime);
  EXPECT_TRUE(engine.isActive);  // the canvas fades the file card in
}

TEST_F(Import, SeveralFilesEndOnTheShelf) {
  drop({dirs.source("a"), dirs.source("b"), dirs.source("c")});
  EXPECT_EQ(state.shelfImportName, "3 files");
  finishSaves();
  scheduler.advance(10);
  EXPECT_EQ(state.view(), IslandView::upload);
  // Unlike the single file, which leaves the engine running to fade its card in, several files end
  // with it stopped.
  EXPECT_FALSE(engine.isActive);
  EXPECT_EQ(state.droppedFile()->name, "a");  // the first copy
  EXPECT_EQ(shelf.files().size(), 3);
  EXPECT_TRUE(events.contains("happy"));
}

// One line per refused item, each with its own reason, in drop order.
TEST_F(Import, EveryRefusedItemGetsItsOwnLineBesideTheSavedFile) {
  using Failure = ShelfFileStorage::Failure;
  QDir(dirs.sources).mkdir("photos");
  const QString dir = dirs.sources + QLatin1Char('/');
  // Nothing writes to this pipe, so a plain blocking open for reading would hang the save.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "pipe").constData(), 0600), 0);
  ASSERT_EQ(::symlink("gone", QFile::encodeName(dir + "dangling").constData()), 0);
  const QList<QUrl> refused{QUrl::fromLocalFile(dir + "pipe"), QUrl::fromLocalFile("/dev/zero"),
                            QUrl::fromLocalFile(dir + "photos"), QUrl::fromLocalFile(dir + "dangling")};
  drop(QList<QUrl>{dirs.source("a.txt")} + refused);
  finishSaves();
  ASSERT_TRUE(state.shelfImportFailure());
  // Splitting the message gives exactly one entry per refused item, so a line for a.txt or an
  // empty line would fail here too.
  EXPECT_EQ(state.shelfImportFailure()->message.split('\n'),
            QStringList({"pipe: " + Failure::pipe, "zero: " + Failure::device, "photos: " + Failure::folder,
                         "dangling: " + Failure::brokenLink}));
  // a.txt is left out of the retry list: it is already on the shelf, and saving it again would add
  // a second copy.
  EXPECT_EQ(state.shelfImportFailure()->retryURLs, refused);
  EXPECT_EQ(state.shelfImportFailure()->savedCount, 1);
  EXPECT_EQ(dirs.shelfNames(), QStringList({"a.txt"}));
}

TEST_F(Import, AFailedFileIsReportedAndTheOthersAreKept) {
  QDir(dirs.sources).mkdir("photos");
  const QUrl folder = QUrl::fromLocalFile(QDir(dirs.sources).filePath("photos"));
  drop({dirs.source("a.txt"), folder});
  finishSaves();
  ASSERT_TRUE(state.shelfImportFailure());
  EXPECT_EQ(state.shelfImportFailure()->message, "photos: " + ShelfFileStorage::Failure::folder);
  EXPECT_EQ(state.shelfImportFailure()->retryURLs, QList<QUrl>({folder}));
  EXPECT_EQ(state.shelfImportFailure()->savedCount, 1);
  EXPECT_EQ(state.view(), IslandView::upload);
  // One copy did land, but with a failure beside it no file is put forward for the card.
  EXPECT_FALSE(state.droppedFile());
  EXPECT_FALSE(engine.isActive);
  EXPECT_TRUE(events.contains("new-error"));
  EXPECT_EQ(dirs.shelfNames(), QStringList({"a.txt"}));
}

TEST_F(Import, ANewerDropWinsAndTheOlderOnlyLandsItsCopies) {
  drop({dirs.source("first.txt")});
  // Both saves are now waiting, so the first import finishes only after the second has taken over
  // the page.
  drop({dirs.source("second.txt")});
  finishSaves();  // the first import's copy lands, the page is the second's
  EXPECT_EQ(state.shelfImportName, "second.txt");
  EXPECT_FALSE(state.droppedFile());
  EXPECT_TRUE(engine.isActive);
  EXPECT_EQ(shelf.files().size(), 1);
  finishSaves();
  scheduler.advance(10);
  EXPECT_EQ(state.view(), IslandView::choose);
  EXPECT_EQ(state.droppedFile()->name, "second.txt");
}

TEST_F(Import, LeavingThePageWhileCopyingShowsNoCardAndMakesNoSound) {
  drop({dirs.source("a.txt")});
  state.view.set(IslandView::clipboard);
  finishSaves();
  scheduler.advance(10);
  EXPECT_FALSE(state.droppedFile());
  EXPECT_FALSE(events.contains("new-approve"));
  EXPECT_FALSE(state.shelfImportID);
  EXPECT_FALSE(state.uploadStartTime);
  EXPECT_FALSE(engine.isActive);
  // Leaving the page drops the card and the sound but not the copy, which still reaches the shelf.
  EXPECT_EQ(shelf.files().size(), 1);
}

TEST_F(Import, NoFilesChangeNothing) {
  // Starting from a known page makes an unwanted change of view visible.
  state.view.set(IslandView::overview);
  drop({});
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(state.view(), IslandView::overview);
  EXPECT_FALSE(state.shelfImportID);
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(Import, TheRealWorkerSavesOffTheMainThreadAndReportsBackOnIt) {
  auto real = services();
  // Only the worker is the real one. The clock is still the manual one and is not advanced, so the
  // wait is for the copy to land and not for the animation.
  real.runOffMain = FileDropHandler::Services::standard().runOffMain;
  FileDropHandler::handle({dirs.source("a.txt", "bytes")}, state, storage, real);
  ASSERT_TRUE(waitUntil([&] { return state.droppedFile().has_value(); }));
  EXPECT_EQ(dirs.shelved("a.txt"), "bytes");
}

}  // namespace
