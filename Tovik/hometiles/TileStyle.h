#pragma once
// What every tile content draws with: the three text colours, the caption
// row (a symbol and a short title) and the pill button.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;

namespace TileStyle {

// Main texts and large values.
const QColor& titleColor();
// Secondary lines.
const QColor& secondaryColor();
// Faint lines.
const QColor& dimColor();

// The caption row: `icon` then `text`, one line, at the top-left of `rect`;
// returns its height.
double paintCaption(QPainter& painter, const QRectF& rect, const QString& icon, const QString& text);

// A small capsule button: an optional symbol and a title.
struct Pill {
  QString title;
  std::optional<QString> icon;
  bool primary = false;

  QSizeF size() const;
  void paint(QPainter& painter, QPointF at) const;
};

// The lines `text` takes at `width`, the last one elided.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines);

// Text in `rect` with the font and colour given, elided to the lines it
// may take; returns the height drawn.
double paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                 int maximumLines = 1);

}  // namespace TileStyle
