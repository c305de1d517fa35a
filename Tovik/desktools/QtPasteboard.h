#pragma once
// The desktop's clipboard through QClipboard, in Clipboard mode only: the
// PRIMARY selection holds whatever is highlighted (a password selected in a
// terminal included), so it is never read. Qt tells of changes but keeps no
// count; the count is our own, raised on every dataChanged.

#include <QObject>

#include "Pasteboard.h"

class QClipboard;
class QMimeData;

class QtPasteboard final : public QObject, public Pasteboard {
  Q_OBJECT
 public:
  // Needs the application's QGuiApplication.
  QtPasteboard();

  int64_t changeCount() const override { return changeCount_; }
  QSet<QString> types() override;
  std::optional<QString> string() override;
  QByteArray data(const QString& type) override;
  void setString(const QString& text) override;

 private:
  const QMimeData* contents() const;

  QClipboard* clipboard_;
  int64_t changeCount_ = 0;
};
