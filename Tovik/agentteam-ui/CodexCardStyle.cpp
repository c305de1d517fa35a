/*
 * Holds the colours, font sizes and style sheet that give the cards their dark look.
 * `applyDarkScheme` is called on a root widget and reaches its descendants through palette and
 * style sheet inheritance, while the colour and font functions serve widgets that set their own.
 */
#include "CodexCardStyle.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace CodexCardStyle {

// The style sheet below repeats this colour as #EDC48D and as rgba(237,196,141), so a change here
// has to be made there too.
QColor amber() { return QColor(0xED, 0xC4, 0x8D); }
QColor secondary() { return QColor(255, 255, 255, 150); }
QColor failed() { return QColor(0xF1, 0x9D, 0x9D); }

// A size of 11 becomes 8.25 points, which is 11 pixels at 96 dots per inch.
QFont font(double points, QFont::Weight weight) {
  QFont f;
  // Island sizes are logical pixels: a point of type is 4/3 of one at the
  // desktop's standard 96 dots per inch.
  f.setPointSizeF(points * 72.0 / 96.0);
  f.setWeight(weight);
  return f;
}

QFont monospaced(double points) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(points * 72.0 / 96.0);
  return f;
}

void applyDarkScheme(QWidget& root) {
  QPalette palette = root.palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
    palette.setColor(role, Qt::white);
  // Transparent window and base colours let whatever lies behind the root show through.
  palette.setColor(QPalette::Window, Qt::transparent);
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xC8));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, secondary());
  root.setPalette(palette);
  root.setAttribute(Qt::WA_TranslucentBackground);
  // An id selector outranks a plain type selector even with a state, so `#amberButton` needs its
  // own disabled rule or it would keep its full colour when disabled. For the same reason
  // `#plainButton` shows no hover background.
  root.setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: rgba(255,255,255,0.14); border: 1px solid rgba(255,255,255,0.22);"
      "  border-radius: 5px; padding: 2px 10px; }"
      "QPushButton:hover { background: rgba(255,255,255,0.22); }"
      "QPushButton:disabled { color: rgba(255,255,255,0.35); background: rgba(255,255,255,0.06); }"
      "QPushButton#amberButton { color: #1B1407; background: #EDC48D; border-color: #EDC48D; }"
      "QPushButton#amberButton:disabled { color: rgba(27,20,7,0.55); background: rgba(237,196,141,0.4); }"
      "QPushButton#plainButton { background: transparent; border: none; color: rgba(255,255,255,0.6); padding: 0; }"
      "QToolButton { background: transparent; border: none; }"
      "QToolButton:hover { background: rgba(255,255,255,0.14); border-radius: 4px; }"
      "QPlainTextEdit { background: rgba(255,255,255,0.06); border: none; border-radius: 5px; color: white; }"
      "QScrollArea { background: transparent; border: none; }"
      "QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { background: transparent; width: 6px; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,0.3); border-radius: 3px; min-height: 16px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
}

}  // namespace CodexCardStyle
