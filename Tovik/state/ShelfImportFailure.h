#pragma once
// A failed import of dropped files into the shelf.

#include <QList>
#include <QString>
#include <QUrl>

struct ShelfImportFailure {
  QString message;
  QList<QUrl> retryURLs;
  int savedCount = 0;

  bool operator==(const ShelfImportFailure&) const = default;
};
