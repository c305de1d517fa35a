#pragma once
// Imports files dropped on the island into the shelf.

#include <QList>
#include <QString>
#include <QUrl>

class AppState;

// Where dropped files are copied.
struct ShelfFileStorage {
  QString directory;
};

namespace FileDropHandler {
// Until the shelf import is built a drop is not imported: the dropped files
// are left where they are and nothing is copied.
void handle(const QList<QUrl>& urls, AppState& state, const ShelfFileStorage& storage);
}  // namespace FileDropHandler
