#pragma once
// The content of one page of the open island. For now a placeholder card
// that names its page in the page's own accent colour, so a person can tell
// the pages apart.

#include <QColor>
#include <QStaticText>
#include <QString>

class QPainter;
class QRectF;

class IslandViewContent {
 public:
  // `index` of the page among `count` pages picks its accent colour.
  IslandViewContent(const QString& name, int index, int count);

  void paint(QPainter& painter, const QRectF& bounds) const;

 private:
  QStaticText title_;
  QStaticText subtitle_;
  QColor accent_;
  QColor fill_;
};
