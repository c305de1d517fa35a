#include "IslandPage.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

QString IslandPage::plainToolTip(const QString& text) {
  if (text.isEmpty()) return text;
  // One word (a file name) stays on one line: Qt narrows a rich-text
  // tooltip and would break the word at its hyphens and dots.
  if (!text.contains(QRegularExpression(QStringLiteral("\\s"))))
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void IslandPage::paint(QPainter& painter, double) {
  QWidget* w = widget();
  if (!w) return;
  if (w->size() != size_.toSize()) w->resize(size_.toSize());
  // Drawn through the painter, so the container's fade and scale apply.
  w->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}
