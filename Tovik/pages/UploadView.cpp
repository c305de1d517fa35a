/*
 * Chooses what the upload page shows and sends input to the part that is showing. Painting,
 * presses, drags, scrolling, menus and tool tips ask content() afresh, so they follow the same
 * order of choice. The shelf goes to the shelf view and the failure to static helpers, both given
 * contentRect(), while the drop zone is drawn here and takes no presses. Changes in the drag, the
 * failure or the shelf files ask for a redraw; the scroll position of the failure is kept here.
 */
#include "UploadView.h"

#include <QMenu>
#include <QPainter>
#include <QRadialGradient>

#include "AppState.h"
#include "Color.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "PaintCache.h"
#include "ShelfImportFailureView.h"
#include "ShelfStore.h"
#include "SymbolIcons.h"

namespace {

constexpr double cornerRadius = 20;
constexpr double leadingPad = 96;
constexpr double trailingPad = 18;
// Points of wheel or touchpad travel per line of a failure's message.
constexpr double failureLineStep = 15;

}  // namespace

UploadView::UploadView(AppState& state, ShelfStore& shelf, std::function<void(const QList<QUrl>&)> retryImport,
                       ShelfView::Services shelfServices)
    : state_(state), shelf_(shelf), retryImport_(std::move(retryImport)),
      shelfView_(state, shelf, std::move(shelfServices)) {
  auto redraw = [this](const auto&) { changed(); };
  subscriptions_.push_back(state_.fileDragOver.subscribeToChanges(redraw));
  // A line offset belongs to one message, so a change of failure starts again at the top and drops
  // leftover wheel travel.
  subscriptions_.push_back(state_.shelfImportFailure.subscribeToChanges([this](const auto&) {
    failureLine_ = 0;
    failureScroll_ = 0;
    changed();
  }));
  subscriptions_.push_back(shelf_.files.subscribeToChanges(redraw));
}

// A drag wins over a failure, and a failure over shelf files. Callers rely on the failure case to
// dereference the optional in the state, so it may be returned only while that holds a value.
UploadView::Content UploadView::content() const {
  if (state_.fileDragOver()) return Content::dropZone;
  if (state_.shelfImportFailure()) return Content::failure;
  if (!shelf_.files().isEmpty()) return Content::shelf;
  return Content::dropZone;
}

// Does nothing without a failure or without a callback.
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
  switch (content()) {
    case Content::dropZone: drawDropZone(p, targeted); break;
    case Content::failure:
      ShelfImportFailureView::paint(p, contentRect(), *state_.shelfImportFailure(), failureLine_);
      break;
    case Content::shelf: shelfView_.paint(p, contentRect()); break;
  }
  p.restore();
}

QRectF UploadView::contentRect() const {
  // A page narrower than the two pads, 114 points, gives zero width instead of a negative one.
  return {leadingPad, 0, std::max(0.0, size().width() - leadingPad - trailingPad), size().height()};
}

std::vector<IslandPage::Control> UploadView::controls() const {
  switch (content()) {
    case Content::dropZone: return {};
    case Content::failure: {
      // Retry and dismiss are not const, hence the cast. The actions hold a bare pointer to the
      // page and must not run after it is gone.
      auto* self = const_cast<UploadView*>(this);
      return ShelfImportFailureView::controls(contentRect(), *state_.shelfImportFailure(),
                                              {[self] { self->retry(); }, [self] { self->dismiss(); }}, failureLine_);
    }
    case Content::shelf: return shelfView_.controls(contentRect());
  }
  return {};
}

bool UploadView::hover(std::optional<QPointF> at) {
  // The shelf view is told even while hidden, as a pointer that is nowhere, so a hover from before
  // is not left standing.
  return shelfView_.hover(contentRect(), content() == Content::shelf ? at : std::nullopt);
}

bool UploadView::takesPress(QPointF at) const {
  if (content() == Content::shelf && shelfView_.tileAt(contentRect(), at)) return true;
  const auto control = ControlClicks::at(controls(), at);
  // A control without an action does not claim the press.
  return control && control->action;
}

bool UploadView::press(QPointF at, double) {
  switch (content()) {
    case Content::dropZone: return false;
    case Content::failure: return failureClicks_.press(controls(), at);
    case Content::shelf: return shelfView_.press(contentRect(), at);
  }
  return false;
}

void UploadView::drag(QPointF at, double) {
  if (content() == Content::shelf) shelfView_.drag(contentRect(), at);
}

void UploadView::release(QPointF at, double) {
  switch (content()) {
    case Content::dropZone: break;
    case Content::failure: failureClicks_.release(controls(), at); break;
    case Content::shelf: shelfView_.release(contentRect(), at); break;
  }
  changed();
}

bool UploadView::scroll(QPointF at, double dy) {
  if (content() == Content::shelf) return shelfView_.scroll(contentRect(), at, dy);
  if (content() != Content::failure) return false;
  // The message moves a line per step of the wheel; down shows later lines.
  failureScroll_ -= dy;
  // The cast rounds toward zero, so both directions need a full 15 points: from rest, a dy of -40
  // gives 40, hence 2 lines, and leaves 10 for the next event.
  const int lines = static_cast<int>(failureScroll_ / failureLineStep);
  if (lines == 0) return false;
  failureScroll_ -= lines * failureLineStep;
  // The step is already spent here, so wheel travel at either end of the message does not pile up.
  const int next = ShelfImportFailureView::scrolled(contentRect(), *state_.shelfImportFailure(), failureLine_, lines);
  if (next == failureLine_) return false;
  failureLine_ = next;
  return true;
}

bool UploadView::contextMenu(QPointF at, QPoint globalPos) {
  if (content() != Content::shelf) return false;
  auto menu = shelfView_.menu(contentRect(), at);
  if (!menu) return false;
  // popup() returns while the menu is still open, so ownership leaves the smart pointer here and
  // the menu deletes itself on closing.
  QMenu* shown = menu.release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->popup(globalPos);
  return true;
}

QString UploadView::toolTipAt(QPointF at) const {
  QString text;
  if (content() == Content::shelf) text = shelfView_.toolTip(contentRect(), at);
  else if (content() == Content::failure)
    text = ShelfImportFailureView::toolTip(contentRect(), *state_.shelfImportFailure(), at);
  return plainToolTip(text);
}

void UploadView::drawCard(QPainter& p, bool targeted) const {
  // One size of card, plain or targeted.
  static PaintCache cards(4);
  const QRectF frame(QPointF(0, 0), size());
  // The text is the cache key: whatever the drawing varies by besides the frame must be in it, or
  // a stale card would be shown.
  cards.paint(p, frame, targeted ? QStringLiteral("targeted") : QString(), [&](QPainter& layer) {
    const QPainterPath card = PageStyle::continuousRect(frame, cornerRadius);
    layer.fillPath(card, Color::hex(u"#050506"));
    if (targeted) {
      QRadialGradient glow(QPointF(frame.center().x(), frame.bottom()), 220);
      glow.setColorAt(0, PageStyle::withOpacity(PageStyle::confirmation(), 0.16));
      glow.setColorAt(1, Qt::transparent);
      layer.fillPath(card, glow);
    }
    layer.setPen(QPen(targeted ? PageStyle::withOpacity(PageStyle::confirmation(), 0.7) : PageStyle::white(0.12), 1));
    layer.setBrush(Qt::NoBrush);
    // Half a point inward keeps the whole 1-point stroke inside the frame.
    layer.drawPath(PageStyle::continuousRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius));
  });
}

void UploadView::drawDropZone(QPainter& p, bool targeted) const {
  const QRectF zone = contentRect();
  const QFont titleFont = PageStyle::font(13, QFont::DemiBold);
  const QFont detailFont = PageStyle::font(11.5);
  const double titleH = QFontMetricsF(titleFont).height(), detailH = QFontMetricsF(detailFont).height();
  // Centres title, 3-point gap and detail as one block.
  const double top = zone.center().y() - (titleH + 3 + detailH) / 2;
  // Leaves room for the 32-point circle and a 14-point gap before it.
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
