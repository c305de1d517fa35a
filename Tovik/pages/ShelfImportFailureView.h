#pragma once
// The notice after an import that saved some files or none: a title, the
// import's message (two lines at a time, one line per refused file with its
// reason) and two buttons, "Try again" and a way back. Every line stays
// reachable: the message scrolls line by line under the wheel, its hover
// help and its accessible text hold the whole of it. Painted into a
// rectangle by the upload page, which keeps the first line shown.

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

void paint(QPainter& painter, const QRectF& rect, const ShelfImportFailure& failure, int firstLine = 0);
// The two buttons, and the message as static text with the whole of it.
std::vector<IslandPage::Control> controls(const QRectF& rect, const ShelfImportFailure& failure,
                                          const Actions& actions, int firstLine = 0);
// The first line shown after scrolling `lines` further down (negative: up),
// kept within the message.
int scrolled(const QRectF& rect, const ShelfImportFailure& failure, int firstLine, int lines);
// The whole message over the message; plain text.
QString toolTip(const QRectF& rect, const ShelfImportFailure& failure, QPointF at);

}  // namespace ShelfImportFailureView
