// The card under every page, its wash, and the two capsule buttons.

#include <gtest/gtest.h>

#include "CapsuleButton.h"
#include "CardBackground.h"
#include "Color.h"
#include "PageStyle.h"
#include "PageTestSupport.h"

namespace {

// The black ground differs from the card's #050506, so an untouched pixel can be told from a
// painted one.
QImage card(std::optional<CardBackground::Wash> wash, QSize size = {520, 160}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  CardBackground(wash).paint(p, QRectF(QPointF(0, 0), size));
  return image;
}

// Takes off the 5 that the card's own colour #050506 has in red, leaving what the wash added: a
// pixel with red 90 gives 85.
int redOver(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) - 5; }

}  // namespace

TEST(CardBackground, WithoutAWashIsThePlainDarkCard) {
  testApplication();
  const QImage plain = card(std::nullopt);
  for (QPoint at : {QPoint(260, 2), QPoint(260, 80), QPoint(260, 157), QPoint(30, 150), QPoint(490, 10)})
    EXPECT_EQ(plain.pixel(at), Color::hex(u"#050506").rgb()) << at.x() << "," << at.y();
  // Outside the rounded corner the card leaves the background alone.
  EXPECT_EQ(plain.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(CardBackground, GlowIsStrongestAtTheBottomCentreAndGoneAtTheTopCentre) {
  testApplication();
  for (CardBackground::Wash wash : CardBackground::allWashes) {
    // With the default height of 160 the glow's centre is at y 208, so on the middle column it
    // ends at y 12. Rows 1 and 10 must therefore match the plain card exactly, and row 157, 51
    // from the centre, must not.
    const QImage tinted = card(wash);
    const QImage plain = card(std::nullopt);
    SCOPED_TRACE(int(wash));
    // The glow's centre lies 48 below the bottom edge; it fades out 196 from
    // it, before the top edge's centre (208 away).
    EXPECT_EQ(tinted.pixel(260, 1), plain.pixel(260, 1));
    EXPECT_EQ(tinted.pixel(260, 10), plain.pixel(260, 10));
    EXPECT_NE(tinted.pixel(260, 157), plain.pixel(260, 157));
    // Sums the differences of all three channels, so one measure serves washes of any colour. The
    // points compared lie 51, 108, 149 and 168 from the glow's centre, and strength has to fall
    // with that distance.
    const auto strength = [&](int x, int y) {
      const QRgb t = tinted.pixel(x, y), p = plain.pixel(x, y);
      return std::abs(qRed(t) - qRed(p)) + std::abs(qGreen(t) - qGreen(p)) + std::abs(qBlue(t) - qBlue(p));
    };
    EXPECT_GT(strength(260, 157), strength(260, 100));
    EXPECT_GT(strength(260, 157), strength(120, 157));
    EXPECT_GT(strength(260, 100), strength(260, 40));
  }
  // The pink of the dizzy notice.
  EXPECT_GT(redOver(card(CardBackground::Wash::pink), 260, 157), 80);
}

TEST(CardBackground, WashColoursAreThoseOfTheTable) {
  using W = CardBackground::Wash;
  const std::pair<W, QColor> table[] = {
      {W::red, QColor(0xF4, 0x50, 0x5E, 140)},    {W::green, QColor(0x34, 0xD3, 0x99, 128)},
      {W::pink, QColor(0xF4, 0x72, 0xB6, 140)},   {W::amber, QColor(0xF5, 0xA5, 0x24, 107)},
      {W::cyan, QColor(0x22, 0xD3, 0xEE, 97)},    {W::indigo, QColor(0x63, 0x66, 0xF1, 128)},
      {W::soft, QColor(255, 255, 255, 20)},
  };
  // The colour must match exactly, but alpha may be one step of 255 off, which leaves room for
  // rounding.
  for (auto [wash, colour] : table) {
    const QColor got = CardBackground::washColor(wash);
    EXPECT_EQ(got.rgb(), colour.rgb()) << int(wash);
    EXPECT_NEAR(got.alpha(), colour.alpha(), 1) << int(wash);
  }
  EXPECT_EQ(CardBackground::washColor(std::nullopt).alpha(), 0);
}

TEST(CapsuleButton, KeyHintFollowsTheTitleWithTheSameInsets) {
  testApplication();
  for (auto make : {&PrimaryButton, &SecondaryButton}) {
    const CapsuleButton bare = make("Send", std::nullopt, [] {});
    const CapsuleButton hinted = make("Send", QStringLiteral("⏎"), [] {});
    const QFontMetricsF title(PageStyle::font(12.5, QFont::Medium));
    // Both kinds add 26 to the title's width and 14 to its height. A hint has to add more than 15
    // on top of that, since its own glyph takes room too.
    EXPECT_NEAR(bare.size().width(), title.horizontalAdvance("Send") + 26, 0.01);
    EXPECT_NEAR(bare.size().height(), title.height() + 14, 0.01);
    EXPECT_GT(hinted.size().width(), bare.size().width() + 7 + 8);
    EXPECT_GE(hinted.size().height(), bare.size().height());
  }
}

TEST(CapsuleButton, PrimaryIsLightWithDarkTextAndSecondaryTranslucent) {
  testApplication();
  for (auto [make, fillBright] : {std::pair{&PrimaryButton, true}, std::pair{&SecondaryButton, false}}) {
    const CapsuleButton b = make("Cancel", QStringLiteral("esc"), [] {});
    // Four extra pixels leave a margin of 2 on each side of a capsule painted at (2, 2). The fill
    // is therefore sampled 8 inside its left end, at half its height.
    QImage image(b.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    b.paint(p, QPointF(2, 2));
    p.end();
    // Just inside the capsule's leading end, left of the title.
    const QRgb fill = image.pixel(2 + 8, 2 + int(b.size().height() / 2));
    EXPECT_EQ(isBright(fill), fillBright);
    // The capsule's corner is round: its bounding corner stays clear.
    EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 0));
  }
}

TEST(PageStyle, ContinuousCornersStayInsideTheirRectAndCapsulesAreRound) {
  const QRectF r(10, 10, 120, 40);
  // The rectangle is 40 high, so radii of 25 and 100 exceed half its height and must still give a
  // path that stays inside and covers the centre.
  for (double radius : {0.0, 4.0, 20.0, 25.0, 100.0}) {
    const QPainterPath path = PageStyle::continuousRect(r, radius);
    EXPECT_TRUE(r.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect())) << radius;
    EXPECT_TRUE(path.contains(r.center()));
  }
  const QPainterPath capsule = PageStyle::capsule(r);
  // The ends have a radius of 20. A point 2 in and 2 down from the corner is about 25.5 from the
  // arc's centre, so outside; one 1 in at half height is 19 away, so inside.
  EXPECT_FALSE(capsule.contains(QPointF(r.left() + 2, r.top() + 2)));
  EXPECT_TRUE(capsule.contains(QPointF(r.left() + 1, r.center().y())));
  // A rectangle without width gives an empty path instead of a degenerate outline.
  EXPECT_TRUE(PageStyle::continuousRect(QRectF(0, 0, 0, 10), 4).isEmpty());
}
