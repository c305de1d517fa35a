#pragma once
// The notice after an import that saved some files or none: a title, the
// import's message (two lines at most, the whole of it as hover help) and
// two buttons, "Try again" and a way back. Painted into a rectangle by the
// upload page.

#include <QRectF>
#include <functional>
#include <vector>

#include "IslandPage.h"
#include "ShelfImportFailure.h"

namespace ShelfImportFailureView {

struct Actions {
  std::function<void()> retry;
  std::function<void()> dismiss;
};

QString title(const ShelfImportFailure& failure);
QString backTitle(const ShelfImportFailure& failure);

void paint(QPainter& painter, const QRectF& rect, const ShelfImportFailure& failure);
std::vector<IslandPage::Control> controls(const QRectF& rect, const ShelfImportFailure& failure,
                                          const Actions& actions);
// The whole message over the message; plain text.
QString toolTip(const QRectF& rect, const ShelfImportFailure& failure, QPointF at);

}  // namespace ShelfImportFailureView
