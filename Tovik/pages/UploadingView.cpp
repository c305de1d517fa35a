/*
 * Draws the saving page from the clock and the app state: card, bar, then label. Each paint
 * computes one UploadProgress and hands its results to the three drawing steps, so they all
 * describe the same moment. The page keeps no progress of its own; nextRedraw() supplies the next
 * frame time while the runtime activity is active. The bar's left, width and top, fixed at
 * construction, also place the label.
 */
#include "UploadingView.h"

#include <QPainter>
#include <QRadialGradient>

#include "AppState.h"
#include "BotDrawing.h"
#include "Color.h"
#include "IslandRuntimeActivity.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "PaintCache.h"
#include "SymbolIcons.h"
#include "UploadProgress.h"

namespace {

constexpr double cornerRadius = 20;
constexpr double barHeight = 6;

}  // namespace

UploadingView::UploadingView(const AppState& state, const IslandRuntimeActivity& activity, double barLeft,
                             double barWidth, double barTop)
    : state_(state), activity_(activity), barLeft_(barLeft), barWidth_(barWidth), barTop_(barTop) {}

// At a limit of 60 frames a second the next paint falls about 0.0167 seconds after `now`; while
// inactive no time is given, so the page asks for no further frames.
std::optional<double> UploadingView::nextRedraw(double now) const {
  if (!activity_.isActive()()) return std::nullopt;
  return now + 1.0 / activity_.frameRateLimit();
}

void UploadingView::paint(QPainter& p, double now) {
  const UploadProgress progress = UploadProgress::at(now, state_.uploadStartTime, state_.uploadDuration,
                                                     state_.uploadProgress(), barWidth_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  drawBackground(p, progress.done);
  drawBar(p, progress.fill, progress.eased);
  drawLabel(p, progress.done);
  p.restore();
}

// The card, its glow and its edge (which nothing else reaches): one size,
// saving or done.
void UploadingView::drawBackground(QPainter& p, bool done) const {
  static PaintCache cards(4);
  const QRectF frame(QPointF(0, 0), size());
  cards.paint(p, frame, done ? QStringLiteral("done") : QString(), [&](QPainter& layer) {
    const QPainterPath card = PageStyle::continuousRect(frame, cornerRadius);
    layer.fillPath(card, Color::hex(u"#050506"));
    // The centre lies below the card, at 1.4 times its height, so only the upper part of the glow
    // shows.
    QRadialGradient glow(QPointF(frame.width() * 0.5, frame.height() * 1.4), 260);
    glow.setColorAt(0, PageStyle::withOpacity(PageStyle::confirmation(), done ? 0.28 : 0.14));
    glow.setColorAt(1, Qt::transparent);
    layer.fillPath(card, glow);
    layer.setPen(QPen(PageStyle::white(0.035), 1));
    layer.setBrush(Qt::NoBrush);
    layer.drawPath(PageStyle::continuousRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius));
  });
}

void UploadingView::drawBar(QPainter& p, double fill, double eased) const {
  p.fillPath(PageStyle::continuousRect(QRectF(barLeft_, barTop_, barWidth_, barHeight), 3), PageStyle::white(0.09));
  if (fill > 0) {
    // The gradient spans the fill, not the track, so its bright end moves with the head.
    QLinearGradient g(barLeft_, 0, barLeft_ + fill, 0);
    g.setColorAt(0, Color::hex(u"#1FA87A"));
    g.setColorAt(1, PageStyle::confirmation());
    p.fillPath(PageStyle::continuousRect(QRectF(barLeft_, barTop_, fill, barHeight), 3), g);
  }
  if (eased <= 0.01) return;
  // The glow on the head of the fill: an ellipse blurred by 5 points.
  QPainterPath head;
  // Centred on the end of the fill: 14 points to each side, and 3 above and below the 6-point bar.
  head.addEllipse(QRectF(barLeft_ + fill - 14, barTop_ - 3, 28, 12));
  BotDrawing::fillBlurred(p, head, PageStyle::withOpacity(Color::hex(u"#6EE7B7"), 0.45), 5);
}

void UploadingView::drawLabel(QPainter& p, bool done) const {
  const QRectF row(barLeft_, barTop_ - 22, barWidth_, 16);
  const auto& dropped = state_.droppedFile();
  const QFont font = PageStyle::font(12.5, done ? QFont::DemiBold : QFont::Normal);
  p.setFont(font);
  const QFontMetricsF fm(font);
  if (done) {
    // The two spaces are the gap after the icon; being part of the text, they count in the centred
    // width.
    const QString name = QStringLiteral("  ") + (dropped ? dropped->name : PageTexts::Drop::doneFile);
    const double icon = 12 * 1.2;
    const QString shown = fm.elidedText(name, Qt::ElideMiddle, row.width() - icon);
    const double width = icon + fm.horizontalAdvance(shown);
    const double left = row.center().x() - width / 2;
    SymbolIcons::named(u"checkmark.circle.fill").draw(p, QRectF(left, row.center().y() - icon / 2, icon, icon), PageStyle::confirmation());
    p.setPen(PageStyle::confirmation());
    p.drawText(QRectF(left + icon, row.top(), width - icon, row.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    return;
  }
  const QString name = dropped ? dropped->name : state_.shelfImportName.value_or(PageTexts::Drop::someFile);
  const QFont trailerFont = PageStyle::font(12.5, QFont::Medium);
  const double trailer = QFontMetricsF(trailerFont).horizontalAdvance(PageTexts::Drop::savingTrailer);
  p.setPen(Color::hex(u"#A9ADB5"));
  // The name gives way, not the trailer: it is cut in the middle to leave the trailer's width and
  // 8 points.
  p.drawText(QRectF(row.left(), row.top(), row.width() - trailer - 8, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(PageTexts::Drop::saving + name, Qt::ElideMiddle, row.width() - trailer - 8));
  p.setFont(trailerFont);
  p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, PageTexts::Drop::savingTrailer);
}
