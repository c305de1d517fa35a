// The team's tool buttons draw from kept pictures of their looks: each look
// must match what Qt's own tool button draws under the team's style sheet,
// and a change of look must draw the new one, not the kept old one.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "CodexCardParts.h"
#include "CodexCardStyle.h"
#include "QtTestSupport.h"

namespace {

QIcon squareIcon() {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(QRectF(3, 3, 18, 18));
  return QIcon(pixmap);
}

QImage drawn(QToolButton& button) {
  QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(CodexToolButton, EachLookDrawsAsQtsOwnButtonDoes) {
  testApplication();
  QWidget root;
  CodexCardStyle::applyDarkScheme(root);
  QToolButton* kept = CodexCardParts::toolButton();
  auto* plain = new QToolButton;
  for (QToolButton* b : {kept, plain}) {
    b->setParent(&root);
    b->setText(QStringLiteral("History"));
    b->setIcon(squareIcon());
    b->setIconSize(QSize(12, 12));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFont(CodexCardStyle::font(11));
    b->setFixedSize(80, 20);
  }
  root.ensurePolished();
  struct Look {
    const char* name;
    std::function<void(QToolButton&)> set;
  };
  const std::vector<Look> looks = {
      {"at rest", [](QToolButton&) {}},
      {"hovered", [](QToolButton& b) { b.setAttribute(Qt::WA_UnderMouse, true); }},
      {"pressed", [](QToolButton& b) { b.setDown(true); }},
      {"at rest again", [](QToolButton& b) { b.setDown(false), b.setAttribute(Qt::WA_UnderMouse, false); }},
      {"turned off", [](QToolButton& b) { b.setEnabled(false); }},
  };
  std::vector<QImage> keptLooks;
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    look.set(*kept);
    look.set(*plain);
    keptLooks.push_back(drawn(*kept));
    EXPECT_EQ(keptLooks.back(), drawn(*plain));
  }
  EXPECT_NE(keptLooks[0], keptLooks[1]);  // the hover's background shows
  EXPECT_EQ(keptLooks[0], keptLooks[3]);
  EXPECT_NE(keptLooks[0], keptLooks[4]);
}

}  // namespace
