/*
 * Looks up what a view shows for a file URL and hands the file out as a drag. No state is kept:
 * size and icon are worked out again at each call. Painting and dragging both go through icon()
 * and both cope with a null one: the painter draws a page by hand, the drag goes without a pixmap.
 */
#include "ShelfFile.h"

#include <QCoreApplication>
#include <QDrag>
#include <QPainter>
#include <QPainterPath>
#include <QFileInfo>
#include <QMimeDatabase>

QString ShelfFile::name(const QUrl& url) { return url.fileName(); }

std::optional<QString> ShelfFile::size(const QUrl& url, const QLocale& locale) {
  if (!url.isLocalFile()) return std::nullopt;
  const QFileInfo info(url.toLocalFile());
  // Both tests follow links, so a link to a regular file gives its target's size.
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return locale.formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
}

QIcon ShelfFile::icon(const QUrl& url) {
  // Matches by file name alone, so the file is not opened and may even be gone.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension);
  const QIcon generic = QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme(QStringLiteral("text-x-generic")));
  return QIcon::fromTheme(type.iconName(), generic);
}

std::unique_ptr<QMimeData> ShelfFile::dragData(const QUrl& url) {
  auto data = std::make_unique<QMimeData>();
  if (url.isLocalFile()) data->setUrls({url});
  return data;
}

void ShelfFile::paintIcon(QPainter& p, const QRectF& rect, const QUrl& url) {
  const QIcon picture = icon(url);
  if (!picture.isNull()) return picture.paint(&p, rect.toAlignedRect());
  // A sheet with a folded corner.
  const QRectF sheet = rect.adjusted(rect.width() * 0.18, rect.height() * 0.06, -rect.width() * 0.18, -rect.height() * 0.06);
  // For a rect 100 wide the sheet is 64 wide and the fold 20.48.
  const double fold = sheet.width() * 0.32;
  QPainterPath outline;
  outline.moveTo(sheet.topLeft());
  outline.lineTo(sheet.right() - fold, sheet.top());
  outline.lineTo(sheet.right(), sheet.top() + fold);
  outline.lineTo(sheet.bottomRight());
  outline.lineTo(sheet.bottomLeft());
  outline.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(outline, QColor(0xE6, 0xE8, 0xEB));
  QPainterPath corner;
  corner.moveTo(sheet.right() - fold, sheet.top());
  corner.lineTo(sheet.right() - fold, sheet.top() + fold);
  corner.lineTo(sheet.right(), sheet.top() + fold);
  corner.closeSubpath();
  p.fillPath(corner, QColor(0xA9, 0xAD, 0xB5));
  p.restore();
}

void ShelfFile::startDrag(const QUrl& url, QObject* source) {
  auto* drag = new QDrag(source ? source : QCoreApplication::instance());
  // The drag takes ownership of the data, hence release().
  drag->setMimeData(dragData(url).release());
  const QIcon picture = icon(url);
  if (!picture.isNull()) drag->setPixmap(picture.pixmap(34, 34));
  // Returns once the drag has ended, so deletion is requested only afterwards.
  drag->exec(Qt::CopyAction);
  drag->deleteLater();
}
