// A page made of widgets draws their rendering through the painter it is
// given, at the page's size, so the island's fade and scale apply to it.

#include <gtest/gtest.h>

#include <QLabel>

#include "PageTestSupport.h"

namespace {
class LabelPage : public IslandPage {
 public:
  LabelPage() {
    label_.setText(QStringLiteral("To: ada@example.com"));
    label_.setStyleSheet(QStringLiteral("background: #050506; color: #F5F6F8; font-size: 20px; padding-left: 120px"));
  }
  QWidget* widget() override { return &label_; }

 private:
  QLabel label_;
};
}  // namespace

TEST(IslandPage, AWidgetPageDrawsItsWidgetsAtThePageSize) {
  testApplication();
  LabelPage page;
  page.setSize(QSizeF(500, 108));
  const QImage image = render(page, 0);
  EXPECT_EQ(page.widget()->size(), QSize(500, 108));
  const auto left = leftmostBright(image, image.rect());
  ASSERT_TRUE(left);
  EXPECT_GE(*left, 120);
  EXPECT_LT(*left, 130);

  // Faded by the painter, as the container draws a leaving page.
  QImage faded(500, 108, QImage::Format_ARGB32_Premultiplied);
  faded.fill(Qt::black);
  QPainter p(&faded);
  p.setOpacity(0.3);
  page.paint(p, 0);
  p.end();
  auto brightest = [](const QImage& i) {
    int most = 0;
    for (int y = 0; y < i.height(); ++y)
      for (int x = 0; x < i.width(); ++x) most = std::max(most, qRed(i.pixel(x, y)));
    return most;
  };
  EXPECT_NEAR(brightest(faded), 0.3 * brightest(image), 12);
}
