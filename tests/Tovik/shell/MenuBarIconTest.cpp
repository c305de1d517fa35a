// The tray glyph: its size, its outline and eyes where the drawing puts them,
// and a PNG of it under the build folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "MenuBarIcon.h"
#include "QtTestSupport.h"

namespace {

TEST(MenuBarIcon, DrawsTheOutlineAndTwoEyesIn22By16Points) {
  testApplication();
  const QColor ink(0x1C, 0x1C, 0x1E);
  const QImage img = MenuBarIcon::image(ink, 4).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.size(), QSize(88, 64));
  auto alphaAt = [&](double x, double y) { return qAlpha(img.pixel(int(x * 4), int(y * 4))); };

  // Centre (11, 8); rx 9.25, ry ≈ 7.14: the outline crosses the axes there.
  EXPECT_GT(alphaAt(11 + 9.25, 8), 200);
  EXPECT_GT(alphaAt(11 - 9.25, 8), 200);
  EXPECT_GT(alphaAt(11, 8 - 7.14), 200);
  EXPECT_GT(alphaAt(11, 8 + 7.14), 200);
  // Eyes centred 3.4 either side, 1.2 below the top of their ovals.
  EXPECT_GT(alphaAt(11 - 3.4, 8.2), 200);
  EXPECT_GT(alphaAt(11 + 3.4, 8.2), 200);
  // Inside between the eyes and the corners outside the outline stay clear.
  EXPECT_EQ(alphaAt(11, 8), 0);
  EXPECT_EQ(alphaAt(0.3, 0.3), 0);
  EXPECT_EQ(alphaAt(21.7, 15.7), 0);
  EXPECT_EQ(QColor(img.pixel(int((11 + 3.4) * 4), int(8.2 * 4))).rgb(), ink.rgb());

  const QIcon icon = MenuBarIcon::make(ink);
  EXPECT_TRUE(icon.isMask());
  EXPECT_FALSE(icon.isNull());

  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  QImage shown(img.size(), QImage::Format_ARGB32);
  shown.fill(QColor(0xE8, 0xE8, 0xEC));
  {
    QPainter p(&shown);
    p.drawImage(0, 0, img);
  }
  EXPECT_TRUE(shown.save(dir + "/tray-icon-4x.png"));
}

}  // namespace
