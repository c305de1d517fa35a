// Renders the island as a person would see it at the top of a screen, into
// PNG files under the build folder (screenshots/), and checks the pixels that
// matter: black island, transparent panel around it.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "IslandTestFixture.h"
#include "NotificationName.h"

namespace {

using State = IslandStateMachine::State;

QImage grabPanel(IslandPanel* panel) {
  panel->show();
  drainEvents();
  return panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The panel over a plain desktop with a top bar, outlined so that its
// 720 × 340 extent shows.
QImage onDesktop(const QImage& panel) {
  QImage out(panel.width() + 80, panel.height() + 40, QImage::Format_ARGB32);
  QPainter p(&out);
  QLinearGradient sky(0, 0, 0, out.height());
  sky.setColorAt(0, QColor(0x5B, 0x7D, 0xB1));
  sky.setColorAt(1, QColor(0xC9, 0xD6, 0xEA));
  p.fillRect(out.rect(), sky);
  p.fillRect(QRect(0, 0, out.width(), 26), QColor(0xE8, 0xE8, 0xEC));
  p.drawImage(40, 0, panel);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DashLine));
  p.drawRect(40, 0, panel.width() - 1, panel.height() - 1);
  return out;
}

void save(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + "/" + name;
  ASSERT_TRUE(image.save(path)) << path.toStdString();
  ASSERT_TRUE(QImage(path).size() == image.size());
}

}  // namespace

TEST_F(IslandFixture, RendersCollapsedAndExpandedIslandToPng) {
  makeController();
  collapseOnce();
  IslandPanel* panel = controller->islandPanel();
  struct Shot {
    const char* file;
    State state;
    IslandView page;
    QRectF island;
  };
  const std::vector<Shot> shots{
      {"island-collapsed.png", State::rest, IslandView::overview, QRectF(222, 0, 276, 32)},
      {"island-expanded-overview.png", State::open, IslandView::overview, QRectF(100, 0, 520, 160)},
      {"island-expanded-mail.png", State::open, IslandView::mail, QRectF(100, 0, 520, 246)},
      {"island-greeting.png", State::greeting, IslandView::greeting, QRectF(100, 0, 520, 150)},
  };
  QImage previousPage;
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.file);
    if (shot.state == State::open) controller->expand(shot.page);
    else controller->fsm().enter(shot.state);
    const QImage image = grabPanel(panel);
    ASSERT_EQ(image.size(), QSize(720, 340) * image.devicePixelRatio());
    // The island is opaque black near its top edge, away from the mascot and
    // the page; outside it the panel is fully transparent.
    const QColor body = image.pixelColor(QPoint(shot.island.right() - 4, 2));
    EXPECT_EQ(body, QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(QPoint(5, 335)).alpha(), 0);
    EXPECT_EQ(image.pixelColor(QPoint(shot.island.left() - 8, 2)).alpha(), 0);
    EXPECT_EQ(image.pixelColor(QPoint(shot.island.center().x(), shot.island.bottom() + 8)).alpha(), 0);
    if (shot.state == State::open) {
      EXPECT_NE(image, previousPage);  // pages look different
    }
    previousPage = image;
    save(onDesktop(image), shot.file);
  }
}
