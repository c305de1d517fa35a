#pragma once
// One entry of the clipboard page: the source's icon, the text on one line
// and, at the trailing end, the entry's age or the "Copied" marker. Painted
// by the page into the row's rectangle.

#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace ClipboardRow {

inline constexpr double height = 22;
inline constexpr double inset = 8;
inline constexpr double iconSize = 14;
inline constexpr double spacing = 8;
inline constexpr double cornerRadius = 7;

// The text on one line: cut at every line break, empty pieces dropped,
// joined with single spaces, spaces and tabs trimmed from both ends.
QString oneLine(const QString& text);
// The same, without the trimming.
QString joinedLines(const QString& text);

struct Look {
  QString text;   // already on one line
  QString age;    // shown while the marker is away
  QIcon icon;     // null: the clipboard symbol
  double copied;  // the marker's opacity, 0 to 1; the age shows the rest
  bool hover;
};

void paint(QPainter& painter, const QRectF& rect, const Look& look);

}  // namespace ClipboardRow
