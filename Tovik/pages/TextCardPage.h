#pragma once
// A page of a few lines of plain text on the card, left-aligned in a column
// that is vertically centred and kept clear of the mascot by a leading
// inset. The status pages and the note page are made of it.

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

#include "CardBackground.h"
#include "IslandPage.h"

class TextCardPage : public IslandPage {
 public:
  struct Line {
    QString text;  // drawn as plain text, never as markup
    QFont font;
    QColor colour;
  };
  struct Layout {
    double leading = 0;   // inset from the card's leading edge
    double trailing = 0;  // inset from its trailing edge
    double spacing = 0;   // between lines
  };

  TextCardPage(std::optional<CardBackground::Wash> wash, Layout layout, std::vector<Line> lines = {});

  void paint(QPainter& painter, double now) override;

  void setLines(std::vector<Line> lines);
  const std::vector<Line>& lines() const { return lines_; }
  // Where each line is drawn, in page coordinates (wrapped lines are taller).
  std::vector<QRectF> lineRects() const;

 private:
  CardBackground card_;
  Layout layout_;
  std::vector<Line> lines_;
};
