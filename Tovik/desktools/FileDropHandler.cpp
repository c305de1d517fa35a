#include "FileDropHandler.h"

#include <QDebug>

void FileDropHandler::handle(const QList<QUrl>& urls, AppState&, const ShelfFileStorage& storage) {
  qInfo().noquote() << QStringLiteral("Tovik cannot keep dropped files yet; %1 file(s) not copied to %2.")
                           .arg(urls.size())
                           .arg(storage.directory);
}
