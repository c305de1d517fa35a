#include "IslandRootView.h"

#include <QPainter>
#include <QPainterPath>

#include "AppState.h"
#include "BotCanvasView.h"
#include "Color.h"
#include "IslandConst.h"
#include "IslandPanel.h"

namespace {

// The mascot fills 60 % of its square canvas.
constexpr double mascotFill = 0.6;

QColor pageAccent(IslandView view) {
  const int index = static_cast<int>(view);
  return QColor::fromHsv((index * 360 / static_cast<int>(IslandViews::allCases.size()) + 200) % 360, 150, 235);
}

}  // namespace

IslandRootView::IslandRootView(AppState& state, IslandPanel& panel, QWidget* parent)
    : QWidget(parent), state_(state), panel_(panel), mascot_(new BotCanvasView(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto refresh = [this](const auto&) { relayout(); };
  subscriptions_.push_back(state_.mode.subscribeToChanges(refresh));
  subscriptions_.push_back(state_.view.subscribeToChanges(refresh));
  subscriptions_.push_back(state_.notchWidth.subscribeToChanges(refresh));
  subscriptions_.push_back(state_.notchHeight.subscribeToChanges(refresh));
  subscriptions_.push_back(state_.uploadProgress.subscribeToChanges(refresh));
  relayout();
}

IslandRootView::MascotPlacement IslandRootView::mascotPlacement() const {
  const QRectF island = panel_.currentIslandFrame(panel_.notchWidth, panel_.notchHeight);
  double x = 0, y = 0, d = 0;
  switch (state_.mode()) {
    case IslandMode::hidden: x = 46, y = 16, d = 6; break;
    case IslandMode::compact: x = 22, y = island.height() / 2, d = 20; break;
    case IslandMode::expanded: {
      const ViewLayout& row = IslandConst::viewLayout(state_.view());
      x = state_.view() == IslandView::uploading ? state_.uploadProgress() * 448 + 36 : row.botX;
      y = state_.view() == IslandView::uploading ? row.botY.value_or(110) : row.resolvedBotY();
      d = row.botDiameter;
      break;
    }
  }
  return {QPointF(island.left() + x, island.top() + y), d};
}

void IslandRootView::relayout() {
  const MascotPlacement m = mascotPlacement();
  if (m.diameter > 0) {
    const double side = m.diameter / mascotFill;
    mascot_->setGeometry(QRectF(m.center.x() - side / 2, m.center.y() - side / 2, side, side).toAlignedRect());
    mascot_->show();
  } else {
    mascot_->hide();
  }
  panel_.updateInputRegion();
  update();
}

void IslandRootView::resizeEvent(QResizeEvent*) { relayout(); }

void IslandRootView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF island = panel_.currentIslandFrame(panel_.notchWidth, panel_.notchHeight);
  drawBody(p, island);
  if (state_.mode() != IslandMode::expanded) return;
  if (state_.view() == IslandView::greeting) drawGreeting(p, island);
  else drawPage(p, island);
}

// Black, square at the top where it meets the screen edge, rounded below.
void IslandRootView::drawBody(QPainter& p, const QRectF& island) const {
  const double r = state_.mode() == IslandMode::expanded ? 24 : std::min(island.height() / 2, 12.0);
  QPainterPath path;
  path.moveTo(island.topLeft());
  path.lineTo(island.topRight());
  path.lineTo(island.right(), island.bottom() - r);
  path.quadTo(island.bottomRight(), QPointF(island.right() - r, island.bottom()));
  path.lineTo(island.left() + r, island.bottom());
  path.quadTo(island.bottomLeft(), QPointF(island.left(), island.bottom() - r));
  path.closeSubpath();
  p.fillPath(path, Qt::black);
}

void IslandRootView::drawPage(QPainter& p, const QRectF& island) const {
  const IslandView view = state_.view();
  const ViewLayout& row = IslandConst::viewLayout(view);
  const double contentLeft = island.left() + row.botX + row.botDiameter / 2 + 24;
  const QRectF content(contentLeft, island.top() + 42, island.right() - 20 - contentLeft, island.height() - 52);

  p.setPen(Color::hex(u"#8E939C"));
  QFont small = p.font();
  small.setPixelSize(11);
  p.setFont(small);
  p.drawText(QRectF(island.left() + 20, island.top() + 12, island.width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Tovik"));

  QPainterPath card;
  card.addRoundedRect(content, 14, 14);
  QColor accent = pageAccent(view);
  QColor fill = accent;
  fill.setAlpha(46);
  p.fillPath(card, fill);
  p.setPen(QPen(accent, 1.5));
  p.drawPath(card);

  QFont title = p.font();
  title.setPixelSize(20);
  title.setBold(true);
  p.setFont(title);
  p.setPen(accent);
  const QString name = QString::fromLatin1(IslandViews::rawValue(view).data(),
                                           static_cast<int>(IslandViews::rawValue(view).size()));
  p.drawText(content.adjusted(16, 0, -16, -18), Qt::AlignCenter, name);
  p.setFont(small);
  p.setPen(Color::hex(u"#8E939C"));
  p.drawText(content.adjusted(16, 0, -16, -10), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("page placeholder"));
}

void IslandRootView::drawGreeting(QPainter& p, const QRectF& island) const {
  QFont title = p.font();
  title.setPixelSize(22);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Color::hex(u"#F5F6F8"));
  p.drawText(island, Qt::AlignCenter, QStringLiteral("Hello!"));
}
