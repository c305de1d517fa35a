/*
 * Sends drag and drop events to a bare widget and checks which callbacks its FileDropView makes
 * and whether it accepts the event. The callbacks write to log in the order they come, and send
 * returns the acceptance.
 */
#include "FileDropView.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "QtTestSupport.h"

namespace {

// Qt's drag events sent straight to the island's widget, headless.
struct Drops : ::testing::Test {
  Drops() {
    widget.resize(200, 100);
    view.onDragEntered = [this](QPointF) { log << "entered"; };
    view.onDragExited = [this] { log << "exited"; };
    view.onFilesDropped = [this](const QList<QUrl>& urls) { log << QStringLiteral("dropped %1").arg(urls.size()); };
  }
  bool send(QEvent::Type type, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    if (type == QEvent::DragEnter) {
      // The event only points at mime, which is gone when send returns. sendEvent delivers before
      // it returns, so the data lives long enough.
      QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&widget, &e);
      return e.isAccepted();
    }
    QDropEvent e(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &e);
    return e.isAccepted();
  }

  // Declared first because a QWidget cannot be built before the application exists.
  QApplication& app = testApplication();
  QWidget widget;
  FileDropView view{&widget};
  QStringList log;
};

TEST_F(Drops, LocalFilesAreDroppedAndAnythingElseIsRefused) {
  const QUrl file = QUrl::fromLocalFile("/tmp/a.txt"), web("https://example.org/a.txt");
  EXPECT_FALSE(send(QEvent::DragEnter, {web}));
  EXPECT_TRUE(send(QEvent::DragEnter, {file, web}));
  EXPECT_TRUE(send(QEvent::Drop, {file, web}));
  // The web-only drag logs nothing, and two dropped addresses count as 1 because only the local
  // file is passed on.
  EXPECT_EQ(log, QStringList({"entered", "dropped 1"}));
}

TEST_F(Drops, ARefusedDropStillEndsTheDrag) {
  ASSERT_TRUE(send(QEvent::DragEnter, {QUrl::fromLocalFile("/tmp/a.txt")}));
  // The data at the drop holds no local file (a source that changed it).
  EXPECT_FALSE(send(QEvent::Drop, {QUrl("https://example.org/a.txt")}));
  EXPECT_EQ(log, QStringList({"entered", "exited"}));
}

}  // namespace
