/*
 * Builds the small widgets that cards are assembled from, and saves repaint time by drawing plain
 * labels and tool buttons through a `PaintCache`. The factory functions return widgets without a
 * parent; the layout they are added to gives them one, and with it an owner. The composite widgets
 * below are made from these factories and pass text through `setText` or a comparison of their
 * own, so repeated updates cause no work. Colours and fonts come from `CodexCardStyle`, whose
 * style sheet also picks button looks by object name.
 */
#include "CodexCardParts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexVisibleText.h"
#include "PaintCache.h"

namespace {

// A label that keeps the picture of its plain text: laying out and drawing
// glyphs is most of what a page of such labels costs each time it is drawn.
// Selectable text is drawn by QLabel's own text control, as is anything
// but plain text.
class KeptTextLabel : public QLabel {
 protected:
  void paintEvent(QPaintEvent* event) override {
    // The kept picture covers only plain text laid out in the contents rectangle. A frame, margin
    // or indent would be lost in it, and selectable text needs its selection drawn, so those cases
    // go to QLabel.
    if (textFormat() != Qt::PlainText || (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) || text().isEmpty() ||
        frameShape() != QFrame::NoFrame || margin() != 0 || indent() > 0) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QString shown = text();
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Alignment is resolved against the direction of the text, not of the widget, and that
    // direction is then forced, so right-to-left text starts at the right edge even in a
    // left-to-right window.
    const int flags = int(QStyle::visualAlignment(direction, alignment())) | (wordWrap() ? Qt::TextWordWrap : 0) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    const QPalette& colours = palette();
    // Whatever changes the drawing, apart from the size, has to be in this key: an input left out
    // would leave an old picture on screen after it changes.
    const QString key = shown + u'\n' + font().key() + u'\n' +
                        QString::number(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                      foregroundRole()).rgba(), 16) +
                        u'\n' + QString::number(flags) + u'\n' + QString::number(int(isEnabled()));
    const QRect area = contentsRect();
    picture_.paint(painter, QRectF(area), key, [&](QPainter& layer) {
      layer.setFont(font());  // as a painter on the label starts
      style()->drawItemText(&layer, area, flags, colours, isEnabled(), shown, foregroundRole());
    });
  }

 private:
  PaintCache picture_{1};
};

// A tool button that keeps a picture of itself for each look it has had
// lately (hovered, pressed, ...): its style sheet makes drawing it anew cost
// more than the rest of its row.
class KeptToolButton : public QToolButton {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // A menu's arrow is placed by the style against the button's own clip.
    if (option.features & QStyleOptionToolButton::HasMenu) {
      QToolButton::paintEvent(event);
      return;
    }
    // Everything the style draws from, besides the size.
    const QString key = option.text + u'\n' + font().key() + u'\n' +
                        QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(int(option.state))
                            .arg(option.icon.cacheKey())
                            .arg(option.iconSize.width())
                            .arg(option.iconSize.height())
                            .arg(int(option.toolButtonStyle))
                            .arg(int(option.features))
                            .arg(int(option.subControls) | int(option.activeSubControls) << 8)
                            .arg(option.palette.cacheKey())
                            .arg(int(option.arrowType)) +
                        u'\n' + styleSheet();
    QPainter painter(this);
    picture_.paint(painter, QRectF(rect()), key, [&](QPainter& layer) {
      initPainter(&layer);  // as a painter on the button starts
      style()->drawComplexControl(QStyle::CC_ToolButton, &option, &layer, this);
    });
  }

 private:
  PaintCache picture_{3};
};

}  // namespace

namespace CodexCardParts {

QLabel* label(const QFont& font, const QColor& color, bool selectable, bool wrap) {
  auto* l = new KeptTextLabel;
  // Plain format stops Qt from guessing that outside text is rich text and rendering its markup.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  QPalette palette = l->palette();
  // WindowText is a label's default foreground role, the one `KeptTextLabel` reads for both its
  // key and its drawing.
  palette.setColor(QPalette::WindowText, color);
  l->setPalette(palette);
  l->setWordWrap(wrap);
  if (selectable) {
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setCursor(Qt::IBeamCursor);
  }
  return l;
}

void setText(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

QPushButton* button(const QString& text, const char* look) {
  auto* b = new QPushButton(text);
  b->setAccessibleName(text);
  b->setFont(CodexCardStyle::font(11));
  b->setCursor(Qt::PointingHandCursor);
  // The object name is what the style sheet's `#amberButton` and `#plainButton` rules match. With
  // a null look, just the general QPushButton rules apply.
  if (look) b->setObjectName(QString::fromLatin1(look));
  return b;
}

QToolButton* toolButton() { return new KeptToolButton; }

QToolButton* menuButton(QMenu* menu, const QFont& font) {
  auto* b = toolButton();
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  b->setFont(font);
  b->setCursor(Qt::PointingHandCursor);
  b->setPopupMode(QToolButton::InstantPopup);
  // `setMenu` takes no ownership, so the button is made the parent and deletes the menu with
  // itself. The window flags are passed along because reparenting without them would turn the
  // popup into an embedded child.
  menu->setParent(b, menu->windowFlags());
  b->setMenu(menu);
  // `aboutToHide` comes while the menu is still up, so the check waits for the next turn of the
  // event loop. Having `b` as context cancels it if the button is destroyed first.
  QObject::connect(menu, &QMenu::aboutToHide, b,
                   [b] { QTimer::singleShot(0, b, [b] { dropStaleHover(*b, QCursor::pos()); }); });
  return b;
}

void dropStaleHover(QWidget& widget, QPoint pointer) {
  // `pointer` is in global coordinates. Nothing happens if Qt already knows the pointer has left,
  // or if it really is over the widget.
  if (!widget.underMouse() || widget.rect().contains(widget.mapFromGlobal(pointer))) return;
  // The event runs the widget's own leave handling; with the under-mouse mark cleared, the repaint
  // then builds its style option without hover.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&widget, &leave);
  widget.setAttribute(Qt::WA_UnderMouse, false);
  widget.update();
}

void setMenuButtonColor(QToolButton& button, const QColor& color) {
  // The colour is written alpha first, as Qt style sheets read it, so translucency survives: white
  // at alpha 150 becomes #96ffffff. The right padding is the room the arrow sits in.
  button.setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding-right: 11px; }"
                                      "QToolButton::menu-indicator { subcontrol-origin: padding;"
                                      " subcontrol-position: right center; }")
                           .arg(color.name(QColor::HexArgb)));
}

QToolButton* symbolButton(const CodexIconSource& icons, const QString& symbol, double points, const QString& name,
                          const QString& toolTip) {
  auto* b = toolButton();
  // An empty icon source is allowed: the button keeps its size, name and tooltip but shows no
  // picture.
  if (icons) b->setIcon(icons(symbol, Qt::white));
  // Sizes are cut to whole pixels: 10 points give a 12 pixel icon in a 20 pixel button, which just
  // fits the header's fixed height of 20.
  b->setIconSize(QSize(int(points * 1.2), int(points * 1.2)));
  b->setFixedSize(int(points * 1.2) + 8, int(points * 1.2) + 8);
  b->setAccessibleName(name);
  b->setToolTip(toolTip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QLabel* symbolLabel(const CodexIconSource& icons, const QString& symbol, const QColor& color, double points) {
  auto* l = new QLabel;
  // Rounds to the nearest pixel where `symbolButton` cuts off: 9 points give 11 here and 10 there.
  const int side = int(points * 1.2 + 0.5);
  if (icons) l->setPixmap(icons(symbol, color).pixmap(QSize(side, side)));
  l->setFixedSize(side, side);
  return l;
}

}  // namespace CodexCardParts

using namespace CodexCardParts;

// The layout takes over `mark`, so the caller must not delete it or use it elsewhere. An empty
// `back` leaves a button that does nothing.
CodexCardHeader::CodexCardHeader(const CodexIconSource& icons, QWidget* mark, double titlePoints,
                                 std::function<void()> back) {
  const QString backName = QString::fromUtf8(CodexCardText::backToTeam);
  QToolButton* backButton = symbolButton(icons, QStringLiteral("chevron.left"), 10, backName, backName);
  connect(backButton, &QToolButton::clicked, this, [back = std::move(back)] {
    if (back) back();
  });
  title_ = label(CodexCardStyle::font(titlePoints, QFont::Medium), Qt::white);
  // One line that gives way to the status word.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_ = label(CodexCardStyle::font(10), CodexCardStyle::secondary());
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(backButton);
  row->addWidget(mark);
  row->addWidget(title_, 1);
  row->addSpacing(3);
  row->addWidget(status_);
  setFixedHeight(20);
}

void CodexCardHeader::setTitle(const QString& shownTitle) { setText(*title_, shownTitle); }
void CodexCardHeader::setStatus(const QString& status) { setText(*status_, status); }

CodexRequestView::CodexRequestView() {
  setReadOnly(true);
  // Has to follow `setReadOnly`, which sets interaction flags of its own and would drop keyboard
  // selection.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFont(CodexCardStyle::monospaced(11));
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(false);
}

void CodexRequestView::setRequest(std::string_view utf8) {
  QString shown = CodexVisibleText::shown(utf8);
  // The comparison is on the text as displayed, not the raw bytes. `set_` makes the first call go
  // through even for an empty request, which would otherwise equal the initial `shown_`.
  if (set_ && shown == shown_) return;
  set_ = true;
  shown_ = std::move(shown);
  setPlainText(shown_);
  // The accessible name is cut to 200 characters, so a long request does not become an equally
  // long name.
  setAccessibleName(shown_.left(200));
}

// Each button holds its own copy of `decide` and calls it unchecked, so it must not be empty. A
// click does not disable the row; the owner does that through `setSubmitting`.
CodexDecisionRow::CodexDecisionRow(std::function<void(bool)> decide) {
  decline_ = button(QString::fromUtf8(CodexCardText::decline));
  allow_ = button(QString::fromUtf8(CodexCardText::allowOnce), CodexCardStyle::amberButton);
  QLabel* note = label(CodexCardStyle::font(10), CodexCardStyle::secondary());
  note->setText(QString::fromUtf8(CodexCardText::thisActionOnly));
  connect(decline_, &QPushButton::clicked, this, [decide] { decide(false); });
  connect(allow_, &QPushButton::clicked, this, [decide] { decide(true); });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(decline_);
  row->addStretch(1);
  row->addWidget(note);
  row->addWidget(allow_);
}

// Both buttons change together, so the opposite answer cannot be clicked while one is being sent.
void CodexDecisionRow::setSubmitting(bool submitting) {
  decline_->setEnabled(!submitting);
  allow_->setEnabled(!submitting);
}

CodexDetail::CodexDetail(const QString& title) {
  QLabel* heading = label(CodexCardStyle::font(10), CodexCardStyle::secondary());
  heading->setText(title);
  value_ = label(CodexCardStyle::font(11), Qt::white, true, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(heading);
  column->addWidget(value_);
}

void CodexDetail::setValue(const std::optional<std::string>& utf8) {
  // Hides heading and value together. An empty string still counts as a value and shows the
  // heading over a blank line. Put the widget in a parent first, since showing one without a
  // parent opens a window.
  setVisible(utf8.has_value());
  if (utf8) setText(*value_, CodexVisibleText::shown(*utf8));
}

CodexColorDot::CodexColorDot() { setFixedSize(6, 6); }

void CodexColorDot::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void CodexColorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A default QColor is invalid, so the dot is drawn in the secondary grey until `setColor`
  // supplies a real colour.
  p.setBrush(color_.isValid() ? color_ : CodexCardStyle::secondary());
  p.drawEllipse(rect());
}
