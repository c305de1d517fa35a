#include "MarqueeText.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "QtTestSupport.h"

namespace {

QFont trackFont() {
  QFont f;
  f.setPointSizeF(13);
  f.setWeight(QFont::DemiBold);
  return f;
}

// A text of about `width` points in the track font.
QString textOfWidth(double width) {
  QString text;
  const QFontMetricsF m(trackFont());
  while (m.horizontalAdvance(text + "a") <= width) text += "a";
  return text;
}

}  // namespace

class Marquee : public ::testing::Test {
 protected:
  Marquee() { testApplication(); }
  MarqueeText marquee{trackFont(), QColor("#F5F6F8"), 100};
};

TEST_F(Marquee, ATextThatFitsStandsStillWithoutFadesOrToolTip) {
  marquee.setText("Song", 100);
  marquee.setBoxWidth(marquee.textWidth() + 0.5);  // wider by at most half a point still fits
  EXPECT_FALSE(marquee.overflows());
  EXPECT_FALSE(marquee.scrolling());
  EXPECT_EQ(marquee.offset(110), 0);
  EXPECT_TRUE(marquee.toolTip().isEmpty());
  EXPECT_FALSE(marquee.needsFrames(110));
}

TEST_F(Marquee, ALongTextPausesThenScrollsAtTwentyEightPointsASecondInASeamlessLoop) {
  marquee.setText(textOfWidth(100), 100);
  const double w = marquee.textWidth();
  marquee.setBoxWidth(80);
  ASSERT_TRUE(marquee.overflows());
  const double span = w + 36;
  const double period = span / 28 + 2;
  EXPECT_EQ(marquee.offset(100 + 1.9), 0);  // the pause
  EXPECT_NEAR(marquee.offset(100 + 3), -28, 1e-9);
  EXPECT_NEAR(marquee.offset(100 + period - 1e-6), -span, 1e-3);  // the copy stands where the text began
  EXPECT_EQ(marquee.offset(100 + period + 0.5), 0);              // the next cycle's pause
  EXPECT_EQ(marquee.toolTip(), marquee.toolTip());
  EXPECT_FALSE(marquee.toolTip().isEmpty());
  EXPECT_TRUE(marquee.needsFrames(101));
}

TEST_F(Marquee, NothingScrollsBeforeLayoutOrWhileInactive) {
  marquee.setText(textOfWidth(100), 100);
  EXPECT_FALSE(marquee.overflows());  // no box yet
  marquee.setBoxWidth(80);
  marquee.setActive(false);
  EXPECT_TRUE(marquee.overflows());
  EXPECT_EQ(marquee.offset(104), 0);
  EXPECT_FALSE(marquee.needsFrames(104));
}

TEST_F(Marquee, HoverBringsTheTextBackAndLeavingOrANewTextRestartsTheCycle) {
  marquee.setText(textOfWidth(100), 100);
  marquee.setBoxWidth(80);
  marquee.setHover(true, 103);  // moved 28 points
  EXPECT_NEAR(marquee.offset(103), -28, 1e-6);
  EXPECT_GT(marquee.offset(103.15), -28);
  EXPECT_EQ(marquee.offset(103.31), 0);
  marquee.setHover(false, 110);
  EXPECT_EQ(marquee.offset(111.9), 0);  // the pause again
  EXPECT_LT(marquee.offset(112.5), 0);
  marquee.setText(textOfWidth(120), 113);
  EXPECT_EQ(marquee.offset(114), 0);
}

TEST_F(Marquee, DrawsThePlainTextFadedAtTheRightEdge) {
  marquee.setText("<b>" + textOfWidth(200), 100);  // markup stays text
  marquee.setBoxWidth(120);
  QImage image(140, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  marquee.paint(p, QPointF(10, 5), 100);
  p.end();
  auto brightest = [&](int x0, int x1) {
    int best = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < 30; ++y) best = std::max(best, qRed(image.pixel(x, y)));
    return best;
  };
  EXPECT_GT(brightest(10, 20), 150);     // the start is not faded while at rest
  EXPECT_LT(brightest(131, 140), 20);    // beyond the box nothing
  EXPECT_LT(brightest(126, 130), brightest(40, 60));  // fading into the right edge
  EXPECT_GT(MarqueeText::height(), 10);
}

// A redraw clipped to part of the box (a tile's step redraws only its
// title and equaliser) draws there what a whole redraw draws: at 1x and 2x,
// with the box between pixels, at several moments of the scroll.
TEST_F(Marquee, AClippedRedrawDrawsWhatAWholeOneDraws) {
  marquee.setText(textOfWidth(260), 100);
  marquee.setBoxWidth(120);
  for (const double ratio : {1.0, 2.0}) {
    for (const double now : {100.0, 102.6, 103.37, 109.9}) {
      auto render = [&](std::optional<QRectF> clip) {
        QImage image((QSizeF(150, 40) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (clip) p.setClipRect(*clip);
        marquee.paint(p, QPointF(10.25, 12.5), now);
        return image;
      };
      const QImage whole = render(std::nullopt);
      const QRectF clip(70, 14, 40, 9);
      const QImage part = render(clip);
      const QRect pixels = QTransform::fromScale(ratio, ratio).mapRect(clip).toAlignedRect();
      EXPECT_EQ(part.copy(pixels), whole.copy(pixels)) << "ratio " << ratio << " at " << now;
      int lit = 0;
      for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) lit += qRed(whole.pixel(x, y)) > 100;
      EXPECT_GT(lit, 10) << "no text where the clip is";
    }
  }
}
