/*
 * Draws the fixed part of a settings row, its icon and label, through a cache shared by all rows,
 * and the divider directly. The controls at the trailing end are left to the caller.
 */
#include "SettingsRow.h"

#include <QPainter>

#include "PageStyle.h"
#include "PaintCache.h"
#include "SymbolIcons.h"

namespace {
void paintContent(QPainter& p, const QRectF& row, const QString& icon, const QString& label) {
  const double box = SymbolIcons::boxForPointSize(11.5);
  // The icon is centred in the 18-wide box whatever its own size, so every label starts 28 from
  // the row's left edge.
  const QPointF iconCentre(row.left() + SettingsRow::iconBox / 2, row.center().y());
  SymbolIcons::named(icon).draw(p, QRectF(iconCentre.x() - box / 2, iconCentre.y() - box / 2, box, box),
                                PageStyle::rowIcon());
  p.save();
  p.setFont(PageStyle::font(12.5, QFont::Medium));
  p.setPen(PageStyle::rowLabel());
  p.drawText(QRectF(row.left() + SettingsRow::dividerInset, row.top(), row.width() - SettingsRow::dividerInset, row.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
  p.restore();
}
}  // namespace

void SettingsRow::paint(QPainter& p, const QRectF& row, const QString& icon, const QString& label) {
  // The page's few rows, each drawn once.
  static PaintCache rows(16);
  // The newline keeps the two parts of the key apart: "ab" with "c" and "a" with "bc" would
  // otherwise share one entry.
  rows.paint(p, row, icon + u'\n' + label, [&](QPainter& layer) { paintContent(layer, row, icon, label); });
}

void SettingsRow::paintDivider(QPainter& p, const QRectF& line) {
  p.fillRect(QRectF(line.left() + dividerInset, line.top(), line.width() - dividerInset, 1), PageStyle::white(0.06));
}
