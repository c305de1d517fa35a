#pragma once
// The building blocks the agent team's cards and banner share. Every text
// from outside is plain and shown through CodexVisibleText; setting the same
// text again changes nothing, so a snapshot that changes nothing shown
// keeps the reader's scroll position and selection.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "CodexTeam.h"

class QHBoxLayout;
class QMenu;

namespace CodexCardParts {

// A plain-text label in a font and colour; `selectable` lets the mouse and
// keyboard select its text, `wrap` breaks its lines to the width.
QLabel* label(const QFont& font, const QColor& color, bool selectable = false, bool wrap = false);
// Sets a label's (already shown) text when it differs.
void setText(QLabel& label, const QString& text);

// A push button named by its text.
QPushButton* button(const QString& text, const char* look = nullptr);

// A tool button, drawn from a kept picture of each look it has lately had.
QToolButton* toolButton();

// A borderless button that opens `menu` on a press, in a text colour: the
// menu's arrow sits in room of its own right of the label, centred on it,
// and the button's hover look goes when the menu closes with the pointer
// elsewhere (no leave reaches it while the menu holds the pointer).
QToolButton* menuButton(QMenu* menu, const QFont& font);
void setMenuButtonColor(QToolButton& button, const QColor& color);

// Qt hears of the pointer leaving a widget only when it moves: a widget
// that went from under the pointer, with a menu or the page it is on,
// keeps its hover look. This drops it unless the pointer is on the widget.
void dropStaleHover(QWidget& widget, QPoint pointer);

// A borderless button showing a symbol; its tooltip and accessible name
// say what it does.
QToolButton* symbolButton(const CodexIconSource& icons, const QString& symbol, double points, const QString& name,
                          const QString& toolTip);

// A symbol at a size, as a label.
QLabel* symbolLabel(const CodexIconSource& icons, const QString& symbol, const QColor& color, double points);

}  // namespace CodexCardParts

// A card's top row: back, a mark, the title, and a status word at the end.
class CodexCardHeader : public QWidget {
 public:
  CodexCardHeader(const CodexIconSource& icons, QWidget* mark, double titlePoints, std::function<void()> back);
  void setTitle(const QString& shownTitle);
  void setStatus(const QString& status);
  QLabel& title() { return *title_; }
  QLabel& status() { return *status_; }

 private:
  QLabel* title_;
  QLabel* status_;
};

// The request text: read-only, selectable, fixed-width, wrapped anywhere and
// scrolling within the card.
class CodexRequestView : public QPlainTextEdit {
 public:
  CodexRequestView();
  // Shows the request with its hidden characters made visible; the same
  // request again keeps the scroll position and selection.
  void setRequest(std::string_view utf8);

 private:
  QString shown_;
  bool set_ = false;
};

// "Decline", "This action only", "Allow once".
class CodexDecisionRow : public QWidget {
 public:
  explicit CodexDecisionRow(std::function<void(bool allow)> decide);
  // Disabled while a decision is on its way.
  void setSubmitting(bool submitting);
  QPushButton& decline() { return *decline_; }
  QPushButton& allow() { return *allow_; }

 private:
  QPushButton* decline_;
  QPushButton* allow_;
};

// A title over a selectable, wrapped value.
class CodexDetail : public QWidget {
 public:
  explicit CodexDetail(const QString& title);
  // Shown when there is a value.
  void setValue(const std::optional<std::string>& utf8);
  QLabel& value() { return *value_; }

 private:
  QLabel* value_;
};

// A 6-point circle in the worker's colour.
class CodexColorDot : public QWidget {
 public:
  CodexColorDot();
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};
