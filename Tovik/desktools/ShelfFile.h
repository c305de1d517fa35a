#pragma once
// What the shelf's views show of one copy and how it leaves the island: its
// name, its size in the locale's SI units, its icon from the icon theme (by
// its content type), and a drag that carries the copy itself.

#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QObject;
class QPainter;
class QRectF;

namespace ShelfFile {

// The last path component.
QString name(const QUrl& url);
// "1.2 MB"; none when the file cannot be read (moved, deleted, no access) or
// is not a regular file.
std::optional<QString> size(const QUrl& url, const QLocale& locale = QLocale());
// The theme's icon for the file's type, a generic document icon otherwise;
// null when the theme has neither.
QIcon icon(const QUrl& url);
// Draws the icon into `rect`, or a plain page outline without a theme.
void paintIcon(QPainter& painter, const QRectF& rect, const QUrl& url);
// The drag's payload: the copy's location (text/uri-list), nothing for a
// location that is not a local file.
std::unique_ptr<QMimeData> dragData(const QUrl& url);
// Drags the copy out of the island until it is dropped or cancelled;
// `source` none: the application.
void startDrag(const QUrl& url, QObject* source = nullptr);

}  // namespace ShelfFile
