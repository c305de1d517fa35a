#include "IslandPage.h"

#include <QPainter>
#include <QTextDocument>
#include <QWidget>

QString IslandPage::plainToolTip(const QString& text) {
  return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void IslandPage::paint(QPainter& painter, double) {
  QWidget* w = widget();
  if (!w) return;
  if (w->size() != size_.toSize()) w->resize(size_.toSize());
  // Drawn through the painter, so the container's fade and scale apply.
  w->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}
