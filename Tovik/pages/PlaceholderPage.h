#pragma once
// Stands in for a page whose view is not built yet: a card that names the
// page in the page's own accent colour, so a person can tell pages apart.

#include <QColor>
#include <QString>

#include "IslandPage.h"

class PlaceholderPage : public IslandPage {
 public:
  // `index` of the page among `count` pages picks its accent colour.
  PlaceholderPage(QString name, int index, int count);

  const QString& name() const { return name_; }
  void paint(QPainter& painter, double now) override;

 private:
  QString name_;
  QColor accent_;
};
