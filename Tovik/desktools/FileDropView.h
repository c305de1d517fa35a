#pragma once
// Accepts drags of local files over a widget and reports them; it never takes
// clicks. Positions are in the coordinates of the widget's window.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QUrl>
#include <functional>

class QWidget;

class FileDropView : public QObject {
  Q_OBJECT
 public:
  // Watches `target`'s drag and drop events.
  explicit FileDropView(QWidget* target);

  std::function<void(QPointF)> onDragEntered;
  std::function<void(QPointF)> onDragUpdated;
  std::function<void()> onDragExited;
  // Called only with a non-empty list; the drop then counts as accepted.
  std::function<void(QList<QUrl>)> onFilesDropped;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* target_;
};
