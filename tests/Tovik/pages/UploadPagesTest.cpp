// The drop and upload pages: the saving bar's arithmetic, what the upload
// page shows when, its two actions, and pictures of both pages.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <limits>

#include "IslandRuntimeActivity.h"
#include "PageTestSupport.h"
#include "ShelfStore.h"
#include "UploadProgress.h"
#include "UploadView.h"
#include "UploadingView.h"

namespace {

// The bar's fill follows time and its done flag follows the saving, two inputs that are reported
// apart. The elapsed share t is eased as 1 - (1 - t)²: 1.2 of 2.4 seconds is 0.5 and fills 0.75 of
// the 448 points. Until the file is saved t stops at 0.9, which gives 0.99, so the bar never looks
// finished too early.
TEST(UploadProgressBar, RunsOnTimeWaitsBeforeTheEndUntilSavedAndCompletes) {
  // A duration that is not a number has to give an empty bar, not a width that is not a number
  // either.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::optional<double> start;
    double now, duration, progress;
    double fill;
    bool done;
  } cases[] = {
      {std::nullopt, 100, 2.4, 0, 0, false},        // not started: empty
      {100, 101.2, 2.4, 0, 448 * 0.75, false},      // half-way: eased
      {100, 200, 2.4, 0, 448 * 0.99, false},        // waits at 0.9 eased
      {100, 101.2, 2.4, 1, 448 * 0.75, true},       // saved early: runs on time, label done
      {100, 200, 2.4, 1, 448, true},                // saved and elapsed: full
      {100, 99, 2.4, 0, 0, false},                  // a start in the future
      {100, 101, 0, 0, 448 * 0.99, false},          // no duration: at the cap
      {100, 101, nan, 0, 0, false},                 // not a number
      {std::nullopt, 100, 2.4, 0.9995, 0, true},
  };
  // The last case shows both rules apart: 0.9995 is near enough to 1 to count as done, yet without
  // a start the bar stays empty.
  for (const auto& c : cases) {
    const auto p = UploadProgress::at(c.now, c.start, c.duration, c.progress, 448);
    EXPECT_NEAR(p.fill, c.fill, 1e-9) << c.now << " " << c.duration;
    EXPECT_EQ(p.done, c.done);
  }
}

// The upload page with its shelf in a temporary folder. The page refers to the harness's state and
// the shelf, so both are declared before it.
struct UploadPages : ::testing::Test {
  PageHarness h;
  QTemporaryDir dir;
  ShelfStore shelf{dir.filePath("inbox")};
  NotificationCenter workspace;
  IslandRuntimeActivity activity{workspace, h.notifications, [] { return false; }, false};
  QList<QList<QUrl>> retried;
  // Retry is recorded and imports nothing, so what follows a retry in these tests is the page's
  // doing alone.
  UploadView upload{h.state, shelf, [this](const QList<QUrl>& urls) { retried << urls; }};

  UploadPages() { upload.setSize(h.pageSize); }
  // Puts an empty file straight into the inbox, which does not exist until then, and has the store
  // read the folder again. The reload is what makes the shelf count as filled.
  void addShelfCopy() {
    QDir().mkpath(dir.filePath("inbox"));
    QFile f(dir.filePath("inbox/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    shelf.reload();
  }
};

TEST_F(UploadPages, ADragAlwaysShowsTheDropZoneAndOtherwiseFailureThenShelf) {
  using C = UploadView::Content;
  // Nothing dragged, failed or stored: the drop zone is also what remains when no other content
  // applies.
  EXPECT_EQ(upload.content(), C::dropZone);
  addShelfCopy();
  EXPECT_EQ(upload.content(), C::shelf);
  // The copy is still on the shelf, so this shows that a failure goes before it.
  h.state.shelfImportFailure.set(ShelfImportFailure{"x: gone", {QUrl::fromLocalFile("/tmp/x")}, 0});
  EXPECT_EQ(upload.content(), C::failure);
  h.state.fileDragOver.set(true);
  EXPECT_EQ(upload.content(), C::dropZone);
  h.state.fileDragOver.set(false);
  EXPECT_EQ(upload.content(), C::failure);  // still recorded once the drag leaves
}

TEST_F(UploadPages, RetryImportsTheFailedFilesAgainAndDismissClearsTheFailure) {
  upload.retry();  // nothing failed
  EXPECT_TRUE(retried.isEmpty());
  const QList<QUrl> failed{QUrl::fromLocalFile("/tmp/x"), QUrl::fromLocalFile("/tmp/y")};
  h.state.shelfImportFailure.set(ShelfImportFailure{"x: gone\ny: gone", failed, 1});
  upload.retry();
  // Both files go out in a single call and in their order, so one import can report on them
  // together.
  EXPECT_EQ(retried, QList<QList<QUrl>>({failed}));
  EXPECT_TRUE(h.state.shelfImportFailure());  // the import clears it itself
  upload.dismiss();
  EXPECT_FALSE(h.state.shelfImportFailure());
}

TEST_F(UploadPages, TheUploadingPageDrawsOnlyWhileTheIslandIsActive) {
  UploadingView page(h.state, activity);
  // While active, the page names a time for its next drawing. Inactive it names none, which stops
  // the animation from waking the program behind a hidden island.
  EXPECT_TRUE(page.nextRedraw(5));
  activity.isActive().set(false);
  EXPECT_FALSE(page.nextRedraw(5));
}

TEST_F(UploadPages, Pictures) {
  for (bool over : {false, true}) {
    h.state.fileDragOver.set(over);
    for (double dpr : {1.0, 2.0})
      saveShot(render(upload, h.now, dpr),
               QStringLiteral("upload-%1@%2x.png").arg(over ? "drag" : "idle").arg(int(dpr)));
  }
  UploadingView page(h.state, activity);
  page.setSize(h.pageSize);
  // The name and the start time are plain fields, unlike the values changed with set(). Rendering
  // reads them afresh, so they need to be in place before the call.
  h.state.shelfImportName = QStringLiteral("quarterly report.pdf");
  h.state.uploadStartTime = h.now - 1.2;
  saveShot(render(page, h.now, 2), QStringLiteral("uploading-half@2x.png"));
  h.state.droppedFile.set(DroppedFile{QUrl::fromLocalFile("/tmp/quarterly report.pdf"), "quarterly report.pdf"});
  // Both this and the old start time are needed for a full bar: saved alone it would still run on
  // time, and elapsed alone it would wait just before the end.
  h.state.uploadProgress.set(1);
  h.state.uploadStartTime = h.now - 10;
  // Drawn at scale 2, so the point 466, 68 checked below is pixel 932, 136. It lies 440 points
  // along the bar, where the unfilled track would be darker.
  const QImage done = render(page, h.now, 2);
  saveShot(done, QStringLiteral("uploading-done@2x.png"));
  // The full bar reaches the end of the track.
  EXPECT_GT(qGreen(done.pixel(int((26 + 440) * 2), int((65 + 3) * 2))), 150);
}

}  // namespace
