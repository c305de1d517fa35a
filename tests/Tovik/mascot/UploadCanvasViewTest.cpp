// The file-drop canvas along one drop on a fake clock: pixel checks of what
// must show at each step, the bar's name shortening and the file card's slot,
// and PNGs under the build folder's screenshots/mascot for a person to look at.

#include "UploadCanvasView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>

#include "BotDrawing.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "UploadFileGlyph.h"
#include "UploadSequenceEngine.h"

namespace {

struct Canvas : ::testing::Test {

  QImage render(double dpr = 2) {
    QImage image((QSizeF(UploadCanvasView::width, UploadCanvasView::height) * dpr).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    view.paint(p, QRectF(0, 0, UploadCanvasView::width, UploadCanvasView::height), in);
    return image;
  }
  void save(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR "/mascot");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(image.save(dir + "/upload-" + name + ".png")) << name.toStdString();
  }
  // Frames at 60 a second for `seconds`, the last one returned.
  QImage play(double seconds) {
    for (double left = seconds; left > 1e-9; left -= 1.0 / 60) {
      scheduler.advance(std::min(left, 1.0 / 60));
      render(1);
    }
    return render();
  }

  QApplication& app = testApplication();  // before the view, which prepares its texts
  ManualScheduler scheduler;
  UploadSequenceEngine engine{scheduler};
  UploadCanvasView view{engine, {&scheduler, [] { return 0.5; }, nullptr, nullptr}};
  UploadCanvasInputs in;
};

QColor at(const QImage& image, double x, double y) {
  const double dpr = image.devicePixelRatio();
  return image.pixelColor(int(x * dpr), int(y * dpr));
}

bool greenish(const QColor& c) { return c.green() > 100 && c.green() > 2 * c.red(); }
bool bright(const QColor& c) { return c.lightness() > 180; }

// Whether any pixel of the row at y, from x0 to x1 (points), is bright.
bool brightRun(const QImage& image, double y, double x0, double x1) {
  for (double x = x0; x <= x1; x += 0.5)
    if (bright(at(image, x, y))) return true;
  return false;
}

TEST_F(Canvas, OneDropFromIdleToHome) {
  // Idle: the empty card, its title, no bar; the file is out of sight.
  const QImage idle = render();
  save(idle, "idle");
  EXPECT_EQ(view.lastFrame().d, 62);
  EXPECT_EQ(at(idle, 5, 5), QColor(Qt::black));
  EXPECT_TRUE(brightRun(idle, 88, 106, 180));  // "Drop a file"
  EXPECT_FALSE(brightRun(idle, 110, 100, 480));

  // Choosing: the mascot opens toward the pointer; the zone turns green.
  engine.enterZone(300, 80);
  const QImage choosing = play(1);
  save(choosing, "choosing");
  EXPECT_NEAR(view.lastFrame().t, 2.55, 1e-9);
  EXPECT_EQ(view.lastFrame().morph, 1);
  EXPECT_TRUE(greenish(at(choosing, 10.5, 96)));  // the zone's edge

  // Mid-swallow: the file funnels into the mouth.
  in.importName = QStringLiteral("quarterly-report.pdf");
  in.importCount = 1;
  const QUuid id = engine.performDrop(2.4);
  const QImage swallow = play(0.25);
  save(swallow, "swallow");
  EXPECT_NEAR(view.lastFrame().t, 2.2, 1e-9);
  EXPECT_GT(view.lastFrame().suck, 0.5);

  // At the cap: the bar is filled to 92 % and waits.
  const QImage cap = play(4);
  save(cap, "cap");
  EXPECT_NEAR(view.lastFrame().t, 5.41, 1e-9);
  EXPECT_TRUE(brightRun(cap, 110, 40, 420));
  EXPECT_FALSE(brightRun(cap, 110, 460, 483));

  // Saved: the ball reaches the end and the check mark pops.
  in.uploadProgress = 1;
  in.droppedFile = QUrl::fromLocalFile(QDir::tempPath() + "/quarterly-report.pdf");
  in.droppedFileName = QStringLiteral("quarterly-report.pdf");
  engine.confirmSaved(id);
  const QImage check = play(0.34);
  save(check, "check");
  EXPECT_GT(view.lastFrame().check, 1);
  EXPECT_TRUE(greenish(at(check, 476, 92)));

  // Home: the mascot is back and the bar is gone.
  const QImage home = play(0.7);
  save(home, "home");
  EXPECT_NEAR(view.lastFrame().x, 54, 1e-6);
  EXPECT_NEAR(view.lastFrame().d, 46, 1e-6);
  EXPECT_FALSE(brightRun(home, 110, 100, 480));
}

TEST_F(Canvas, TheFileCardSlotShowsForOneSavedFileAndEndsTheSequence) {
  std::vector<std::pair<QRectF, double>> drawn;
  view.paintFileCard = [&](QPainter&, const QRectF& frame, double opacity) { drawn.push_back({frame, opacity}); };
  engine.enterZone(54, 96);
  const QUuid id = engine.performDrop(2.4);
  engine.confirmSaved(id);
  in.importCount = 1;
  play(4.2);  // past P + 0.4, the card is fading in
  EXPECT_TRUE(drawn.empty());  // no saved file yet

  in.droppedFile = QUrl::fromLocalFile(QDir::tempPath() + "/a.txt");
  in.droppedFileName = QStringLiteral("a.txt");
  render();
  ASSERT_FALSE(drawn.empty());
  EXPECT_GT(drawn.back().second, 0);
  EXPECT_LT(drawn.back().second, 0.5);
  EXPECT_FALSE(UploadCanvasView::fileCardTakesInput(view.lastFrame()));
  play(1);
  EXPECT_EQ(drawn.back().first, QRectF(10, 42, 500, 108));  // slid up into place
  EXPECT_EQ(drawn.back().second, 1);
  EXPECT_TRUE(UploadCanvasView::fileCardTakesInput(view.lastFrame()));

  in.importCount = 3;  // several files: no card
  EXPECT_FALSE(UploadCanvasView::showsFileCard(view.lastFrame(), in));

  view.fileCardDone();
  scheduler.advance(0.25);
  EXPECT_FALSE(engine.isActive);
}

// The canvas paints the file on another thread, into a layer only as large
// as the file's bounds: over whole drops, from either side of the mascot,
// with and without an icon, nothing the file draws may fall outside them.
TEST_F(Canvas, TheFileDrawsOnlyWithinItsBounds) {
  QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
  icon.fill(QColor(200, 60, 60));
  UploadFileGlyph glyph;
  int framesWithFile = 0;
  for (const QPointF pointer : {QPointF(300, 80), QPointF(16, 150), QPointF(512, 46)}) {
    engine.enterZone(pointer.x(), pointer.y());
    for (int frame = 0; frame < 100; ++frame) {
      if (frame == 20) engine.performDrop(0.6);  // carried until then, then swallowed
      scheduler.advance(1.0 / 60);
      render(1);
      const USFrame& f = view.lastFrame();
      if (!f.fileVisible) continue;
      ++framesWithFile;
      const QRect allowed = QTransform::fromScale(2, 2).mapRect(UploadFileGlyph::bounds(f)).toAlignedRect();
      for (const QImage& face : {QImage(), icon}) {
        QImage image(QSize(1040, 320), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        glyph.paint(p, f, face);
        p.end();
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0 && !allowed.contains(x, y)) ++outside;
        EXPECT_EQ(outside, 0) << "suck " << f.suck << " pointer " << f.cursorX << "," << f.cursorY
                              << (face.isNull() ? " page" : " icon");
      }
    }
    engine.clear();
  }
  EXPECT_GT(framesWithFile, 90);
}

TEST(UploadBarName, ShortensInTheMiddle) {
  testApplication();
  const QString eighty = QString(40, 'a') + QString(40, 'b');
  const QString cut = UploadCanvasView::middleCut(eighty, 60);
  EXPECT_EQ(cut, QString(39, 'a') + QChar(0x2026) + QString(20, 'b'));
  EXPECT_EQ(UploadCanvasView::middleCut("abc", 2), "abc");
  // Characters beyond the basic plane are never split.
  const QString emoji = QString::fromUcs4(U"\U0001F4C4\U0001F4C4\U0001F4C4\U0001F4C4\U0001F4C4\U0001F4C4");
  EXPECT_EQ(UploadCanvasView::middleCut(emoji, 4), QString::fromUcs4(U"\U0001F4C4\U0001F4C4\u2026\U0001F4C4"));

  const QFontMetricsF huge(BotDrawing::uiFont(200));
  EXPECT_EQ(UploadCanvasView::barName("WWWW", huge), "WWWW");  // 4 characters stay whole
  EXPECT_EQ(UploadCanvasView::barName(QString(30, 'W'), huge).toUcs4().size(), 4);
  const QFontMetricsF normal(BotDrawing::uiFont(12.5, QFont::Medium));
  const QString fitted = UploadCanvasView::barName(QString(60, 'W') + ".pdf", normal);
  EXPECT_LE(normal.horizontalAdvance(fitted), UploadCanvasView::nameMaxWidth);
  EXPECT_TRUE(fitted.endsWith("W.pdf"));
  EXPECT_EQ(UploadCanvasView::barName("notes.txt", normal), "notes.txt");
}

}  // namespace
