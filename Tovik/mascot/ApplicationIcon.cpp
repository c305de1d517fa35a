#include "ApplicationIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "BotDrawing.h"
#include "BotEngine.h"
#include "Scheduler.h"

namespace ApplicationIcon {

namespace {

// The tile fills the square but for a margin, as icon themes draw theirs.
constexpr double margin = 1.0 / 16;
constexpr double cornerShare = 0.22;
// The mascot's canvas within the tile.
constexpr double mascotShare = 1.05;

// A clock that never moves: the icon is the same on every build.
class StillClock : public Scheduler {
 public:
  double now() const override { return 0; }
  ScheduledWork after(double, std::function<void()>) override { return {}; }
  ScheduledWork every(double, std::function<void()>) override { return {}; }
};

}  // namespace

void paint(QPainter& p, double side) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(side * margin, side * margin, side * (1 - 2 * margin), side * (1 - 2 * margin));
  QLinearGradient wash(tile.topLeft(), tile.bottomLeft());
  wash.setColorAt(0, QColor(0x2A, 0x2B, 0x30));
  wash.setColorAt(1, QColor(0x0B, 0x0B, 0x0D));
  p.fillPath(BotDrawing::continuousRect(tile, tile.width() * cornerShare), wash);

  StillClock clock;
  BotEngine::Services services;
  services.scheduler = &clock;
  services.random = [] { return 0.5; };
  const BotEngine mascot(services);
  const double canvas = tile.width() * mascotShare;
  p.translate(tile.center() - QPointF(canvas / 2, canvas / 2));
  mascot.drawAllPasses(p, QSizeF(canvas, canvas));
  p.restore();
}

QImage image(int pixels) {
  QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  paint(p, pixels);
  return out;
}

QIcon make() {
  QIcon drawn;
  for (int pixels : {16, 24, 32, 48, 64, 128, 256}) drawn.addPixmap(QPixmap::fromImage(image(pixels)));
  return QIcon::fromTheme(name, drawn);
}

}  // namespace ApplicationIcon
