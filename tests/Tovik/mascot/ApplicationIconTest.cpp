// The application icon at the sizes a launcher asks for: the mascot's light
// body with its two dark eyes on the dark tile, nothing outside the tile's
// rounded corners, and the same picture whichever size it is drawn at.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "ApplicationIcon.h"
#include "MascotImages.h"
#include "QtTestSupport.h"

namespace {

int grayAt(const QImage& image, double x, double y) {
  return qGray(image.pixel(int(x * image.width()), int(y * image.height())));
}

// The darkest pixel within `reach` of a point (all as shares of the side).
int darkestNear(const QImage& image, double x, double y, double reach = 0.05) {
  int darkest = 255;
  for (double dy = -reach; dy <= reach; dy += 1.0 / image.height())
    for (double dx = -reach; dx <= reach; dx += 1.0 / image.width())
      darkest = std::min(darkest, grayAt(image, x + dx, y + dy));
  return darkest;
}

TEST(ApplicationIcon, ShowsTheMascotOnItsTileAtEverySize) {
  testApplication();
  std::vector<std::pair<QString, QImage>> sheet;
  for (int pixels : {16, 24, 32, 48, 128, 256}) {
    SCOPED_TRACE(pixels);
    const QImage icon = ApplicationIcon::image(pixels);
    ASSERT_EQ(icon.size(), QSize(pixels, pixels));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the corner lies outside the tile";
    EXPECT_EQ(qAlpha(icon.pixel(pixels - 1, pixels - 1)), 0);
    EXPECT_LT(grayAt(icon, 0.5, 0.12), 80) << "the tile above the mascot is dark";
    EXPECT_GT(grayAt(icon, 0.5, 0.66), 170) << "the body below the eyes is light";
    if (pixels >= 32) {
      // Each eye: dark, between the lighter body on either side.
      for (double x : {0.38, 0.62}) EXPECT_LT(darkestNear(icon, x, 0.54), 80) << x;
    }
    sheet.emplace_back(QString::number(pixels), icon.scaled(256, 256));
  }
  MascotImages::save(MascotImages::sheet(sheet, 6, 1), QStringLiteral("mascot/application-icon.png"));
}

}  // namespace
