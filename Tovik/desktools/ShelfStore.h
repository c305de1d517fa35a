#pragma once
// The file shelf: copies of files dropped on the island.

#include <QList>
#include <QString>
#include <QUrl>

#include "Published.h"

class ShelfStore {
 public:
  static ShelfStore& shared();
  // The shelf folder: "inbox" in the app's data folder
  // (~/.local/share/Tovik/inbox).
  static QString folder();

  // Newest first.
  Published<QList<QUrl>> files;
};
