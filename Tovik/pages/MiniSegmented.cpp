/*
 * Lays out equal boxes in a row and draws them directly while the chip moves, or from a cached
 * picture once it rests. Callers pass the current choice to follow before paint, because paint
 * reads only the choice and chip position kept there. The same box geometry serves hit testing,
 * the labels and the chip's target.
 */
#include "MiniSegmented.h"

#include <QPainter>

#include "PageStyle.h"
#include "PaintCache.h"

QSizeF MiniSegmented::size() const {
  // Three options give 2 * 2 + 3 * 34 + 2 * 2 = 110 wide and 24 high. The maximum keeps an empty
  // list from subtracting a gap.
  const double n = static_cast<double>(labels_.size());
  return {2 * padding + n * boxWidth + std::max(0.0, n - 1) * spacing, 2 * padding + boxHeight};
}

QRectF MiniSegmented::box(size_t index) const {
  return {padding + static_cast<double>(index) * (boxWidth + spacing), padding, boxWidth, boxHeight};
}

std::optional<size_t> MiniSegmented::optionAt(QPointF p) const {
  for (size_t i = 0; i < labels_.size(); ++i)
    if (PageStyle::capsule(box(i)).contains(p)) return i;
  return std::nullopt;
}

void MiniSegmented::follow(std::optional<size_t> selected, double now) {
  if (selected == selected_) return;
  if (selected) {
    const double x = box(*selected).left();
    // A chip that was not shown appears in place; a shown one slides.
    if (selected_) chipX_.animate(x, motion, now);
    else chipX_.set(x);
  }
  selected_ = selected;
}

void MiniSegmented::paint(QPainter& p, QPointF at, double now) const {
  if (!isSettled(now)) {
    paintParts(p, at, now);
    return;
  }
  // At rest the control looks the same for as long as its choice stands.
  static PaintCache drawn(8);
  // The cache is shared by all controls, so the key carries the labels as well as the choice; -1
  // stands for no choice.
  QString key = QString::number(selected_ ? qint64(*selected_) : -1);
  for (const QString& label : labels_) key += u'\n' + label;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  drawn.paint(p, QRectF(at, size()), key, [&](QPainter& layer) { paintParts(layer, at, now); });
  p.restore();
}

void MiniSegmented::paintParts(QPainter& p, QPointF at, double now) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(at);
  p.fillPath(PageStyle::capsule(QRectF(QPointF(0, 0), size())), PageStyle::white(0.05));
  if (selected_)
    p.fillPath(PageStyle::capsule(QRectF(chipX_.value(now), padding, boxWidth, boxHeight)), PageStyle::white(0.14));
  // The desktop's sans-serif fonts draw digits of equal width by default.
  p.setFont(PageStyle::font(11, QFont::Medium));
  for (size_t i = 0; i < labels_.size(); ++i) {
    p.setPen(selected_ == i ? PageStyle::defaultText() : PageStyle::dimLabel());
    p.drawText(box(i), Qt::AlignCenter | Qt::TextSingleLine, labels_[i]);
  }
  p.restore();
}
