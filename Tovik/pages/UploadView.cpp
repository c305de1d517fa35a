#include "UploadView.h"

#include <QPainter>
#include <QRadialGradient>

#include "AppState.h"
#include "Color.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "ShelfStore.h"
#include "SymbolIcons.h"

namespace {

constexpr double cornerRadius = 20;
constexpr double leadingPad = 96;
constexpr double trailingPad = 18;

}  // namespace

UploadView::UploadView(AppState& state, const ShelfStore& shelf, std::function<void(const QList<QUrl>&)> retryImport)
    : state_(state), shelf_(shelf), retryImport_(std::move(retryImport)) {
  auto redraw = [this](const auto&) { changed(); };
  subscriptions_.push_back(state_.fileDragOver.subscribeToChanges(redraw));
  subscriptions_.push_back(state_.shelfImportFailure.subscribeToChanges(redraw));
  subscriptions_.push_back(shelf_.files.subscribeToChanges(redraw));
}

UploadView::Content UploadView::content() const {
  if (state_.fileDragOver()) return Content::dropZone;
  if (state_.shelfImportFailure()) return Content::failure;
  if (!shelf_.files().isEmpty()) return Content::shelf;
  return Content::dropZone;
}

void UploadView::retry() {
  // The import clears and sets the failure itself.
  if (const auto& failure = state_.shelfImportFailure(); failure && retryImport_) retryImport_(failure->retryURLs);
}

void UploadView::dismiss() { state_.shelfImportFailure.set(std::nullopt); }

void UploadView::paint(QPainter& p, double) {
  const bool targeted = state_.fileDragOver();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  drawCard(p, targeted);
  // The failure notice and the shelf strip fill their slots once they exist.
  if (content() == Content::dropZone) drawDropZone(p, targeted);
  p.restore();
}

void UploadView::drawCard(QPainter& p, bool targeted) const {
  const QRectF frame(QPointF(0, 0), size());
  const QPainterPath card = PageStyle::continuousRect(frame, cornerRadius);
  p.fillPath(card, Color::hex(u"#050506"));
  QRadialGradient glow(QPointF(frame.center().x(), frame.bottom()), 220);
  glow.setColorAt(0, PageStyle::withOpacity(PageStyle::confirmation(), targeted ? 0.16 : 0));
  glow.setColorAt(1, Qt::transparent);
  p.fillPath(card, glow);
  p.setPen(QPen(targeted ? PageStyle::withOpacity(PageStyle::confirmation(), 0.7) : PageStyle::white(0.12), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(PageStyle::continuousRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius));
}

void UploadView::drawDropZone(QPainter& p, bool targeted) const {
  const QRectF zone(leadingPad, 0, size().width() - leadingPad - trailingPad, size().height());
  const QFont titleFont = PageStyle::font(13, QFont::DemiBold);
  const QFont detailFont = PageStyle::font(11.5);
  const double titleH = QFontMetricsF(titleFont).height(), detailH = QFontMetricsF(detailFont).height();
  const double top = zone.center().y() - (titleH + 3 + detailH) / 2;
  const double textWidth = zone.width() - 32 - 14;
  p.setFont(titleFont);
  p.setPen(targeted ? PageStyle::confirmation() : Color::hex(u"#E6E8EB"));
  p.drawText(QRectF(zone.left(), top, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
             targeted ? PageTexts::Drop::titleTargeted : PageTexts::Drop::title);
  p.setFont(detailFont);
  p.setPen(Color::hex(u"#7B8089"));
  p.drawText(QRectF(zone.left(), top + titleH + 3, textWidth, detailH), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(detailFont).elidedText(PageTexts::Drop::detail, Qt::ElideRight, textWidth));

  const QRectF circle(zone.right() - 32, zone.center().y() - 16 + (targeted ? 2 : 0), 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(PageStyle::white(targeted ? 0.1 : 0.05));
  p.drawEllipse(circle);
  const double icon = 13 * 1.2;
  SymbolIcons::named(u"arrow.down.to.line")
      .draw(p, QRectF(circle.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
            targeted ? PageStyle::confirmation() : Color::hex(u"#7B8089"));
}
