/*
 * Draws a fixed-size symbol button whose icon, label and colour can be swapped while it is shown.
 */
#include "PrompterButton.h"

#include <QPainter>

#include "SymbolIcons.h"

PrompterButton::PrompterButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(side, side);
  // A click must not take the keyboard focus away from the script being edited.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void PrompterButton::setLook(const QString& icon, const QString& label, const QColor& color) {
  // The label has no field of its own: the accessible name stores it and is compared here. An
  // unchanged look costs no repaint.
  if (icon == icon_ && label == accessibleName() && color == color_) return;
  icon_ = icon;
  color_ = color;
  setAccessibleName(label);
  setToolTip(label);
  update();
}

void PrompterButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = color_;
  // Scales the colour's own alpha, so one at 0.5 fades to 0.175.
  if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.35f);
  const double box = SymbolIcons::boxForPointSize(12);
  const QRectF frame(0, 0, side, side);
  SymbolIcons::named(icon_).draw(painter, QRectF(frame.center() - QPointF(box / 2, box / 2), QSizeF(box, box)), color);
}
