/*
 * Measures each line wrapped to the column, stacks the results, and centres the stack vertically.
 * Painting asks for the same rectangles that lineRects gives to callers, so the two agree.
 */
#include "TextCardPage.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// Shared by measuring and drawing; different flags would wrap text differently from its rectangle.
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

TextCardPage::TextCardPage(std::optional<CardBackground::Wash> wash, Layout layout, std::vector<Line> lines)
    : card_(wash), layout_(layout), lines_(std::move(lines)) {}

void TextCardPage::setLines(std::vector<Line> lines) {
  lines_ = std::move(lines);
  changed();
}

std::vector<QRectF> TextCardPage::lineRects() const {
  const double width = std::max(0.0, size().width() - layout_.leading - layout_.trailing);
  std::vector<QRectF> rects;
  double total = 0;
  for (const Line& line : lines_) {
    const QRectF bound = QFontMetricsF(line.font).boundingRect(QRectF(0, 0, width, 1e6), textFlags, line.text);
    // An empty line still takes one line of height.
    rects.emplace_back(layout_.leading, total, width, std::max(bound.height(), QFontMetricsF(line.font).height()));
    total += rects.back().height() + layout_.spacing;
  }
  // Spacing belongs between lines only: two lines of 20 with spacing 5 total 45, not 50.
  if (!rects.empty()) total -= layout_.spacing;
  const double top = (size().height() - total) / 2;
  for (QRectF& r : rects) r.translate(0, top);
  return rects;
}

void TextCardPage::paint(QPainter& p, double) {
  card_.paint(p, QRectF(QPointF(0, 0), size()));
  const std::vector<QRectF> rects = lineRects();
  p.save();
  for (size_t i = 0; i < lines_.size(); ++i) {
    p.setFont(lines_[i].font);
    p.setPen(lines_[i].colour);
    p.drawText(rects[i], textFlags, lines_[i].text);
  }
  p.restore();
}
