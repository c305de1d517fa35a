#pragma once
// The desktop's clipboard, in Clipboard mode only: the PRIMARY selection
// holds whatever is highlighted (a password selected in a terminal
// included), so it is never read. QClipboard tells of changes and writes our
// own text; Qt keeps no count, so the count is our own, raised on every
// dataChanged. On X11 the contents are read by an X11SelectionReader, never
// through QClipboard, whose reads wait on the main thread (up to 5 s per
// request) for whatever the owner sends. Elsewhere Qt's reads are all there is.

#include <QObject>
#include <memory>

#include "Pasteboard.h"

class QClipboard;
class QMimeData;
class X11SelectionReader;

class QtPasteboard final : public QObject, public Pasteboard {
  Q_OBJECT
 public:
  // Needs the application's QGuiApplication.
  QtPasteboard();
  ~QtPasteboard() override;

  int64_t changeCount() const override { return changeCount_; }
  void readTypes(std::function<void(QSet<QString>)> done) override;
  void readString(qsizetype maxBytes, std::function<void(std::optional<QString>)> done) override;
  void readData(const QString& type, qsizetype maxBytes, std::function<void(QByteArray)> done) override;
  void setString(const QString& text) override;

 private:
  const QMimeData* contents() const;
  // Runs `done` with `value` on the main thread, unless this is gone.
  template <typename T>
  void answer(std::function<void(T)> done, T value);

  QClipboard* clipboard_;
  std::unique_ptr<X11SelectionReader> reader_;
  int64_t changeCount_ = 0;
};
