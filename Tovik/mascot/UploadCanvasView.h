#pragma once
// The file-drop animation shown while files are dragged over or dropped on
// the island. For now a still drop target: a dashed frame under the header.

#include <QStaticText>

class QPainter;
class QRectF;

class UploadCanvasView {
 public:
  UploadCanvasView();
  void paint(QPainter& painter, const QRectF& frame, double opacity) const;

 private:
  QStaticText text_;
};
