/*
 * Turns a widget's drag events into four optional callbacks through an event filter. An accepted
 * drag reports its entry and moves, then either an exit or the dropped files. Returning true keeps
 * these events from the widget's own handlers, while other events pass through. The filter is a
 * child of the target and is destroyed with it.
 */
#include "FileDropView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace {

QList<QUrl> localFiles(const QMimeData* mime) {
  QList<QUrl> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files.push_back(url);
  return files;
}

}  // namespace

FileDropView::FileDropView(QWidget* target) : QObject(target), target_(target) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool FileDropView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return false;
  // Event positions are relative to the target and are rounded. With the target at (20, 5) in its
  // window, (10.6, 4.2) becomes (31, 9).
  auto inWindow = [this](QPointF p) { return QPointF(target_->mapTo(target_->window(), p.toPoint())); };
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      if (localFiles(e->mimeData()).isEmpty()) {
        e->ignore();
        return true;
      }
      e->setDropAction(Qt::CopyAction);
      e->accept();
      if (onDragEntered) onDragEntered(inWindow(e->position()));
      return true;
    }
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      e->setDropAction(Qt::CopyAction);
      e->accept();
      if (onDragUpdated) onDragUpdated(inWindow(e->position()));
      return true;
    }
    case QEvent::DragLeave:
      if (onDragExited) onDragExited();
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QList<QUrl> files = localFiles(e->mimeData());
      if (files.isEmpty()) {
        // A refused drop still ends the drag: the island must not keep
        // waiting for it.
        e->ignore();
        if (onDragExited) onDragExited();
        return true;
      }
      // Reports a copy even if the source proposed a move; after a move the source may delete its
      // originals.
      e->setDropAction(Qt::CopyAction);
      e->accept();
      if (onFilesDropped) onFilesDropped(files);
      return true;
    }
    default: return false;
  }
}
