/*
 * Draws a round badge holding either a symbol or a short text. setBadge stores the new state and
 * has prepareGlyph rebuild the cached text layout and icon only when something they depend on
 * changed; paintEvent then just centres the cached glyph.
 */
#include "CodexAttentionBadge.h"

#include <QPainter>

#include "CodexCardStyle.h"

namespace {

QFont glyphFont(double diameter) {
  QFont f;
  // Rounds half up, so a diameter of 17 gives 9 pixels; the floor of 1 is there because Qt rejects
  // a pixel size of zero.
  f.setPixelSize(std::max(1, int(diameter / 2 + 0.5)));
  f.setBold(true);
  return f;
}

QColor glyphColor(const CodexCompactStrip::Badge& badge) {
  return badge.confirmed ? QColor(Qt::black) : CodexCardStyle::amber();
}

}  // namespace

CodexAttentionBadge::CodexAttentionBadge(CodexIconSource icons, QWidget* parent)
    : QAbstractButton(parent), icons_(std::move(icons)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);  // the island never takes the keyboard
  setToolTip(toolTipText);
}

void CodexAttentionBadge::setBadge(const CodexCompactStrip::Badge& badge) {
  // These are the fields prepareGlyph reads; a new input to the glyph must be compared here too,
  // or the old picture stays.
  const bool sameGlyph = badge.text == badge_.text && badge.symbol == badge_.symbol &&
                         badge.diameter == badge_.diameter && badge.confirmed == badge_.confirmed;
  badge_ = badge;
  setAccessibleName(badge.accessibleName);
  setText(badge.accessibleName);
  if (!sameGlyph) prepareGlyph();
  update();
}

void CodexAttentionBadge::prepareGlyph() {
  number_.setTextFormat(Qt::PlainText);
  number_.setText(badge_.text);
  // Must be the font paintEvent sets, as the size measured here centres the text there.
  number_.prepare(QTransform(), glyphFont(badge_.diameter));
  symbol_ = badge_.symbol.isEmpty() || !icons_ ? QIcon() : icons_(badge_.symbol, glyphColor(badge_));
}

void CodexAttentionBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double d = std::min(width(), height());
  const QRectF box((width() - d) / 2, (height() - d) / 2, d, d);
  const QColor amber = CodexCardStyle::amber();
  QColor fill = amber;
  if (!badge_.confirmed) fill.setAlphaF(0.16);
  p.setPen(QPen(amber, 1));
  p.setBrush(fill);
  // Half a pixel of inset keeps the one-pixel outline from being clipped at the widget's edge.
  p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
  if (!symbol_.isNull()) {
    // The symbol takes 0.6 of the diameter: 20 gives 12.
    const int side = int(d / 2 * 1.2 + 0.5);
    symbol_.paint(&p, QRect(int(box.center().x() - side / 2.0 + 0.5), int(box.center().y() - side / 2.0 + 0.5),
                            side, side));
    return;
  }
  p.setFont(glyphFont(badge_.diameter));
  p.setPen(glyphColor(badge_));
  const QSizeF s = number_.size();
  p.drawStaticText(QPointF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2), number_);
}
