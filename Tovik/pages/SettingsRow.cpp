#include "SettingsRow.h"

#include <QPainter>

#include "PageStyle.h"
#include "SymbolIcons.h"

void SettingsRow::paint(QPainter& p, const QRectF& row, const QString& icon, const QString& label) {
  const double box = SymbolIcons::boxForPointSize(11.5);
  const QPointF iconCentre(row.left() + iconBox / 2, row.center().y());
  SymbolIcons::named(icon).draw(p, QRectF(iconCentre.x() - box / 2, iconCentre.y() - box / 2, box, box),
                                PageStyle::rowIcon());
  p.save();
  p.setFont(PageStyle::font(12.5, QFont::Medium));
  p.setPen(PageStyle::rowLabel());
  p.drawText(QRectF(row.left() + iconBox + spacing, row.top(), row.width() - iconBox - spacing, row.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
  p.restore();
}

void SettingsRow::paintDivider(QPainter& p, const QRectF& line) {
  p.fillRect(QRectF(line.left() + dividerInset, line.top(), line.width() - dividerInset, 1), PageStyle::white(0.06));
}
