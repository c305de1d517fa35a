#pragma once
// The offer made once a dropped file is on the shelf: the file's name, a
// line with its type, size and "on your shelf", and two buttons, "Show in
// Folder" and "Send by email". Painted into a rectangle by the choose page
// and by the drop animation, which each pass their own `onDone`.

#include <QLocale>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

#include "AppState.h"
#include "CapsuleButton.h"
#include "IslandPage.h"

class FileReadyContent {
 public:
  static constexpr double leadingInset = 96;
  static constexpr double trailingInset = 18;

  // `reveal` shows a file in the file manager; `onDone` runs after "Send by
  // email" has switched to the mail page.
  FileReadyContent(AppState& state, std::function<void(const QUrl&)> reveal, std::function<void()> onDone,
                   QLocale locale = QLocale());

  // "PDF · 1.2 MB · on your shelf"; "Ready" without a file.
  static QString details(const std::optional<DroppedFile>& file, const QLocale& locale);
  QString name() const;

  void paint(QPainter& painter, const QRectF& rect) const;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const;
  // The whole name over the name; plain text.
  QString toolTip(const QRectF& rect, QPointF at) const;

  void showInFolder() const;
  void sendByEmail() const;

 private:
  struct Frames {
    QRectF name, details, reveal, send;
  };
  Frames frames(const QRectF& rect) const;
  CapsuleButton revealButton() const;
  CapsuleButton sendButton() const;

  AppState& state_;
  std::function<void(const QUrl&)> reveal_;
  std::function<void()> onDone_;
  QLocale locale_;
};
