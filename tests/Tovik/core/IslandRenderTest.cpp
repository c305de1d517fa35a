// Renders the island as a person would see it at the top of a screen, into
// PNG files under the build folder (screenshots/): every mode and page at
// rest, the frames of an opening, a pull, the countdown bar, the level
// display and a 2x rendering; and checks the pixels that matter.

#include <gtest/gtest.h>

#include <tuple>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "IslandConst.h"
#include "IslandTestFixture.h"

namespace {

using State = IslandStateMachine::State;

// The panel over a plain desktop with a top bar, outlined so that its
// 720 × 340 extent shows.
QImage onDesktop(const QImage& panel) {
  const double dpr = panel.devicePixelRatio();
  QImage out(panel.width() + int(80 * dpr), panel.height() + int(40 * dpr), QImage::Format_ARGB32);
  QPainter p(&out);
  QLinearGradient sky(0, 0, 0, out.height());
  sky.setColorAt(0, QColor(0x5B, 0x7D, 0xB1));
  sky.setColorAt(1, QColor(0xC9, 0xD6, 0xEA));
  p.fillRect(out.rect(), sky);
  p.fillRect(QRect(0, 0, out.width(), int(26 * dpr)), QColor(0xE8, 0xE8, 0xEC));
  QImage plain = panel;
  plain.setDevicePixelRatio(1);
  p.drawImage(int(40 * dpr), 0, plain);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DashLine));
  p.drawRect(int(40 * dpr), 0, panel.width() - 1, panel.height() - 1);
  return out;
}

void save(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + "/" + name;
  ASSERT_TRUE(image.save(path)) << path.toStdString();
  ASSERT_EQ(QImage(path).size(), image.size());
}

// Several renderings side by side, labelled, on one sheet.
QImage sheet(const std::vector<std::pair<QString, QImage>>& frames, int columns) {
  const QSize cell = frames.front().second.size() + QSize(0, 22);
  const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
  QImage out(cell.width() * columns, cell.height() * rows, QImage::Format_ARGB32);
  out.fill(QColor(0x2B, 0x2D, 0x31));
  QPainter p(&out);
  for (size_t i = 0; i < frames.size(); ++i) {
    const QPoint at(static_cast<int>(i % columns) * cell.width(), static_cast<int>(i / columns) * cell.height());
    p.setPen(Qt::white);
    p.drawText(QRect(at, QSize(cell.width(), 20)), Qt::AlignCenter, frames[i].first);
    p.drawImage(at + QPoint(0, 22), frames[i].second);
  }
  return out;
}

}  // namespace

class IslandRender : public IslandFixture {
 protected:
  void SetUp() override { holdStillForPictures(); }
  void settle(double seconds = 2) { settleDrawing(seconds); }
  // The panel as drawn at this moment of the fake clock.
  QImage render(double scale = 1) {
    QImage image(QSize(720, 340) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    controller->rootView()->render(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
  }
  // The island alone, at 1x, cropped to its painted bounds.
  QImage island() {
    const QImage full = render();
    return full.copy(QRect(60, 0, 600, 280));
  }
};

TEST_F(IslandRender, EveryModeAndPageAtRest) {
  struct Expect {
    QRectF island;
  };
  QImage collapsed = render();
  EXPECT_EQ(collapsed.pixelColor(QPoint(222 + 270, 2)), QColor(Qt::black));  // the right wing
  EXPECT_EQ(collapsed.pixelColor(QPoint(222 - 10, 2)).alpha(), 0);           // beyond the ear
  EXPECT_EQ(collapsed.pixelColor(QPoint(360, 40)).alpha(), 0);
  EXPECT_GT(collapsed.pixelColor(QPoint(222 - 2, 0)).alpha(), 0);  // the ear reaches out along the top
  save(onDesktop(collapsed), "island-collapsed.png");

  std::vector<std::pair<QString, QImage>> pages;
  QImage previous;
  for (IslandView page : IslandViews::allCases) {
    const std::string_view name = IslandViews::rawValue(page);
    SCOPED_TRACE(name);
    controller->expand(page);
    settle();
    const QImage image = render();
    const double h = IslandConst::viewLayout(page).height;
    EXPECT_EQ(image.pixelColor(QPoint(100 + 516, 2)), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(QPoint(5, 335)).alpha(), 0);
    EXPECT_LT(image.pixelColor(QPoint(360, int(h) + 24)).alpha(), 8);  // below the shadow
    EXPECT_NE(image, previous);
    previous = image;
    const QString file = QStringLiteral("island-expanded-%1.png").arg(QLatin1String(name.data(), name.size()));
    save(onDesktop(image), file);
    pages.emplace_back(QString::fromLatin1(name.data(), name.size()), island());
  }
  save(sheet(pages, 3), "island-pages.png");
}

TEST_F(IslandRender, TheFramesOfAnOpeningAndAClosing) {
  std::vector<std::pair<QString, QImage>> frames;
  controller->expand(IslandView::overview);
  controller->rootView()->sync();
  double t = 0;
  for (double at : {0.0, 0.04, 0.08, 0.12, 0.18, 0.26, 0.4, 0.8}) {
    clock.advance(at - t);
    t = at;
    frames.emplace_back(QStringLiteral("open +%1 s").arg(at), island());
  }
  const QImage open = frames.back().second;
  EXPECT_EQ(open.pixelColor(QPoint(100 - 60 + 510, 2)), QColor(Qt::black));
  // Early on the body is still narrow: the open island's right end is not
  // painted yet.
  EXPECT_EQ(frames[1].second.pixelColor(QPoint(100 - 60 + 510, 2)).alpha(), 0);

  controller->collapse();
  controller->rootView()->sync();
  t = 0;
  for (double at : {0.05, 0.1, 0.2, 0.6}) {
    clock.advance(at - t);
    t = at;
    frames.emplace_back(QStringLiteral("close +%1 s").arg(at), island());
  }
  save(sheet(frames, 4), "island-opening-closing-frames.png");
}

// The mascot grows from the resting island's corner into the open one's,
// drawn at its full size and scaled down to each frame's: sampled by its
// nearest pixels while it grows fast, smoothly as it settles. Every frame
// shows its light body around its place of the moment.
TEST_F(IslandRender, TheMascotGrowingAsTheIslandOpensAtDoubleScale) {
  controller->expand(IslandView::overview);
  controller->rootView()->sync();
  std::vector<std::pair<QString, QImage>> frames, closeUps;
  double t = 0;
  for (double at : {0.02, 0.05, 0.08, 0.12, 0.17, 0.24, 0.32, 0.8}) {
    clock.advance(at - t);
    t = at;
    SCOPED_TRACE(at);
    const QImage image = render(2);
    IslandContainer& container = controller->rootView()->container();
    const BotPlacement::Placement m = container.drawnMascot(clock.now());
    const QPointF centre(container.drawnFrame(clock.now()).left() + m.x, m.y);
    const QRectF body(centre - QPointF(m.diameter, m.diameter) / 4, QSizeF(m.diameter, m.diameter) / 2);
    int light = 0, all = 0;
    for (int y = int(body.top() * 2); y < int(body.bottom() * 2); ++y)
      for (int x = int(body.left() * 2); x < int(body.right() * 2); ++x, ++all)
        if (qGray(image.pixel(x, y)) > 180) ++light;
    EXPECT_GT(light, all / 2) << "no body around the mascot's place";
    frames.emplace_back(QStringLiteral("+%1 s").arg(at), image.copy(QRect(0, 0, 1440, 400)));
    // Its edges up close, each device pixel three wide.
    const QRect near = QRectF(centre * 2 - QPointF(70, 80), QSizeF(140, 140)).toRect();
    closeUps.emplace_back(QStringLiteral("+%1 s").arg(at), image.copy(near).scaled(420, 420));
  }
  save(sheet(frames, 2), "island-mascot-growing-2x.png");
  save(sheet(closeUps, 4), "island-mascot-growing-2x-close.png");
}

TEST_F(IslandRender, PullCountdownLevelNoticeAndDoubleScale) {
  std::vector<std::pair<QString, QImage>> shots;

  controller->expand(IslandView::clipboard);
  settle();
  state.islandPull.set(18.6);
  settle(0.01);
  const QImage pulled = render();
  EXPECT_EQ(pulled.pixelColor(QPoint(360, 170)), QColor(Qt::black));  // stretched below 160
  shots.emplace_back("pulled down 100 points", island());
  state.islandPull.set(0);
  settle();

  state.closeCountdown = 15;
  state.closeDeadline = QDateTime::currentDateTime().addMSecs(4500);
  controller->rootView()->container().tickCountdown(QDateTime::currentDateTime());
  const QImage countdown = render();
  // About 80 points of bar, white at 0.35 over black, on the bottom edge.
  EXPECT_GT(countdown.pixelColor(QPoint(360, 159)).red(), 60);
  EXPECT_LT(countdown.pixelColor(QPoint(360 - 50, 159)).red(), 10);
  shots.emplace_back("countdown, 4.5 s left of 15", island());
  state.closeDeadline.reset();
  controller->rootView()->container().tickCountdown(QDateTime::currentDateTime());

  state.hud.set(NotchHUD{NotchHUD::Kind::volume, 0.62, false});
  settle();
  shots.emplace_back("volume notice in the header", island());
  state.hud.set(NotchHUD{NotchHUD::Kind::brightness, 0.3, false});
  settle();
  shots.emplace_back("brightness notice", island());
  state.codexAttention.set(CodexAttentionNotice{"n1", "root", std::nullopt, "Review", "", "/p", std::nullopt, false});
  state.hud.set(NotchHUD{NotchHUD::Kind::volume, 0.0, true});
  settle();
  shots.emplace_back("muted, attention dot on the team tab", island());
  state.codexAttention.set(std::nullopt);

  controller->collapse();
  settle();
  shots.emplace_back("resting with a level notice", island());
  state.hud.set(std::nullopt);
  state.banner.set(NotchBanner{QUuid::createUuid(), "bolt", "Charging, 80 %", "#FFFFFF"});
  settle();
  const QImage banner = render();
  EXPECT_EQ(banner.pixelColor(QPoint(360 + 198, 2)), QColor(Qt::black));  // 128 points wider
  shots.emplace_back("resting with a banner", island());
  for (const auto& [icon, text, tint] : {std::tuple{"arrow.down.circle.fill", "report.pdf", "#34D399"},
                                         {"thermometer.sun.fill", "Running hot", "#FB923C"},
                                         {"battery.25", "8% · plug in soon", "#F4505E"},
                                         {"cup.and.saucer.fill", "Take a break", "#F7B32B"}}) {
    state.banner.set(NotchBanner{QUuid::createUuid(), icon, QString::fromUtf8(text), tint});
    settle();
    shots.emplace_back(QStringLiteral("notice: %1").arg(QString::fromUtf8(text)), island());
  }
  state.banner.set(std::nullopt);
  settle();
  save(sheet(shots, 2), "island-details.png");

  controller->expand(IslandView::overview);
  settle();
  const QImage twice = render(2);
  EXPECT_EQ(twice.size(), QSize(1440, 680));
  EXPECT_EQ(twice.pixelColor(QPoint(2 * 616, 4)), QColor(Qt::black));
  save(onDesktop(twice), "island-expanded-overview@2x.png");
}
