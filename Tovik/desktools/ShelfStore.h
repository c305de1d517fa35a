#pragma once
// The file shelf: copies of files dropped on the island. The shelf folder's
// contents are the shelf; there is no index beside it. The folder is only
// ever read and changed as itself: a link in its place is an empty shelf
// and nothing is removed through it. Main thread only.

#include <QList>
#include <QString>
#include <QUrl>

#include "Published.h"

class ShelfStore {
 public:
  // The one store; made on first use, which removes what imports killed
  // midway left in the folder and lists it once.
  static ShelfStore& shared();
  // The shelf folder: "inbox" in the app's data folder
  // (~/.local/share/Tovik/inbox). Looking it up creates nothing.
  static QString folder();

  explicit ShelfStore(QString folder = ShelfStore::folder());

  // Lists the folder again, newest first; a folder that cannot be listed is
  // an empty shelf.
  void reload();
  // Unlinks the entry of the shelf folder (a link goes as a link, a folder
  // stays), then reloads.
  void remove(const QUrl& url);
  // Unlinks every listed copy, then reloads.
  void removeAll();

  // Newest first.
  Published<QList<QUrl>> files;

 private:
  void unlinkEach(const QList<QUrl>& urls) const;

  QString folder_;
};
