/*
 * Builds a small mail form: the fields, the status text and the two buttons are child widgets,
 * while the header row and the dividers are painted by the form itself. A resize places the
 * children from top to bottom and records where the dividers go, which painting then reads. Keys
 * that arrive too early are held and replayed once the form is visible and focusTo has been
 * called, in whichever order those two happen. Return walks from To to Subject to the message,
 * where it clicks Send.
 */
#include "MailPageWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QUrl>
#include <utility>

#include "CapsuleButton.h"
#include "CardBackground.h"
#include "Color.h"
#include "PageStyle.h"
#include "PaintCache.h"
#include "PageTexts.h"
#include "ShelfFile.h"
#include "SymbolIcons.h"

namespace {
constexpr double insetLeading = 96;
constexpr double insetTrailing = 18;
constexpr double insetY = 14;
constexpr double headerGap = 6;
constexpr double itemSpacing = 8;
constexpr double rowHeight = 30;
constexpr double labelWidth = 52;
constexpr double labelSpacing = 10;
constexpr double messagePad = 7;
constexpr double footerGap = 4;
constexpr double headerIcon = 18;

QFont fieldFont() { return PageStyle::font(12.5); }

// A capsule button drawn by the pages' own painter.
class CapsuleWidget : public QAbstractButton {
 public:
  explicit CapsuleWidget(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // A click on the button leaves the keyboard with the field being typed in, and Tab passes the
    // button by.
    setFocusPolicy(Qt::NoFocus);
  }
  // toSize rounds to the nearest whole number, so 20.4 would become 20 and cut the capsule's edge;
  // the extra pixel makes up for it.
  QSize sizeHint() const override { return look().size().toSize() + QSize(1, 1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    look().paint(p, QPointF(0, 0));
  }

 private:
  // Made anew from the current text each time, so the size hint and the painting describe the same
  // capsule.
  CapsuleButton look() const { return SecondaryButton(text(), std::nullopt, {}); }
};

// "Send": a paper plane and the word on a light capsule.
class SendButton : public QAbstractButton {
 public:
  explicit SendButton(QWidget* parent) : QAbstractButton(parent) {
    setText(PageTexts::Mail::send);
    setAccessibleName(PageTexts::Mail::send);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override {
    const QFontMetricsF m(font());
    // Padding of 14, the icon, a gap of 6, the text and padding of 14 again: paintCapsule places
    // its parts with the same numbers, so change both together.
    return QSizeF(14 + box() + 6 + m.horizontalAdvance(text()) + 14, m.height() + 14).toSize() + QSize(1, 0);
  }
  void setDimmed(bool dimmed) {
    dimmed_ = dimmed;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Drawn once, dimmed and not.
    static PaintCache drawn(4);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // The key names the state the capsule is drawn from: dimming, font and text. Anything new that
    // paintCapsule reads belongs in it too, or an older picture could be shown.
    drawn.paint(p, frame, (dimmed_ ? QStringLiteral("dimmed\n") : QStringLiteral("\n")) + font().key() + u'\n' + text(),
                [&](QPainter& layer) { paintCapsule(layer, frame); });
  }

 private:
  void paintCapsule(QPainter& p, const QRectF& frame) const {
    static const QColor ink = Color::hex(u"#0B0C0E");
    // Set before anything is drawn, so the capsule, the icon and the word fade alike.
    p.setOpacity(dimmed_ ? 0.45 : 1.0);
    p.fillPath(PageStyle::capsule(frame), PageStyle::defaultText());
    const double b = box();
    SymbolIcons::named(u"paperplane.fill").draw(p, QRectF(14, frame.center().y() - b / 2, b, b), ink);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(frame.adjusted(14 + b + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

  static double box() { return SymbolIcons::boxForPointSize(11); }
  bool dimmed_ = true;
};

QLabel* rowLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Keeps Qt from reading text that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(fieldFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Color::hex(u"#7B8089"));
  label->setPalette(palette);
  return label;
}

// The string passed here becomes the accessible name only; the visible placeholder is set by the
// callers, and the two may differ, as they do for To.
void styleField(QWidget* field, const QString& placeholder) {
  field->setFont(fieldFont());
  field->setAccessibleName(placeholder);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Color::hex(u"#F5F6F8"));
  palette.setColor(QPalette::PlaceholderText, Color::hex(u"#5F646D"));
  palette.setColor(QPalette::Highlight, QColor(0x3A, 0x5F, 0x9E));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  field->setPalette(palette);
  field->setAutoFillBackground(false);
}

// A field filled for the person (Subject holds the file's name) shows the
// start of its text, also when the keyboard enters it and selects it all:
// a long name is read from its start.
class LineField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // Selects backwards: for 20 characters the selection starts at 20 with length -20, which
    // leaves the cursor at 0 and so scrolls the field to its start. A partial or empty selection
    // is left alone.
    if (hasSelectedText() && selectedText() == text()) setSelection(int(text().size()), -int(text().size()));
  }
};

QLineEdit* lineField(const QString& placeholder, const QString& name, QWidget* parent) {
  auto* field = new LineField(parent);
  field->setFrame(false);
  field->setPlaceholderText(placeholder);
  styleField(field, name);
  return field;
}
}  // namespace

MailPageWidget::MailPageWidget() {
  setAttribute(Qt::WA_TranslucentBackground);
  toLabel_ = rowLabel(PageTexts::Mail::to, this);
  subjectLabel_ = rowLabel(PageTexts::Mail::subject, this);
  to_ = lineField(PageTexts::Mail::toPlaceholder, PageTexts::Mail::to, this);
  subject_ = lineField(PageTexts::Mail::subject, PageTexts::Mail::subject, this);
  message_ = new QPlainTextEdit(this);
  message_->setFrameShape(QFrame::NoFrame);
  message_->setPlaceholderText(PageTexts::Mail::messagePlaceholder);
  message_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  message_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without the margin the text starts flush with the row labels, and two lines fit the height
  // layOut gives the message.
  message_->document()->setDocumentMargin(0);
  // The viewport is a widget of its own, so turning off the fill on the edit in styleField does
  // not reach it.
  message_->viewport()->setAutoFillBackground(false);
  // The filter sees each key before the edit does, which lets eventFilter stop a Return from
  // becoming a line break.
  message_->installEventFilter(this);
  styleField(message_, PageTexts::Mail::message);
  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  status_->setFont(PageStyle::font(11));
  QPalette red = status_->palette();
  red.setColor(QPalette::WindowText, Color::hex(u"#FF8D97"));
  status_->setPalette(red);
  cancel_ = new CapsuleWidget(PageTexts::Mail::cancel, this);
  send_ = new SendButton(this);
  send_->setFont(PageStyle::font(12.5, QFont::Medium));
  // Tab follows the rows from top to bottom; the buttons take no focus and are not part of the
  // chain.
  setTabOrder(to_, subject_);
  setTabOrder(subject_, message_);
  // Return moves on as Tab does, so a filled Subject is selected whole.
  connect(to_, &QLineEdit::returnPressed, subject_, [this] { subject_->setFocus(Qt::TabFocusReason); });
  connect(subject_, &QLineEdit::returnPressed, message_, [this] { message_->setFocus(Qt::TabFocusReason); });
}

void MailPageWidget::setHeader(const QString& name, const QString& details, const QUrl& file) {
  name_ = name;
  details_ = details;
  file_ = file;
  update();
}

void MailPageWidget::setStatus(const QString& text) { status_->setText(text); }
QString MailPageWidget::status() const { return status_->text(); }
// Changes the look only: the button stays enabled, so a click or a Return in the message still
// goes through while it is dimmed. The cast holds because the constructor makes send_ a
// SendButton.
void MailPageWidget::setSendEnabledLook(bool valid) { static_cast<SendButton*>(send_)->setDimmed(!valid); }

bool MailPageWidget::eventFilter(QObject* watched, QEvent* event) {
  // Return in the message sends; Shift+Return starts a new line.
  if (watched == message_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Key_Enter is the one on the number pad. Only Shift is tested, so Return with Ctrl sends as
    // well.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      send_->click();
      // Ends the event here; passed on, it would also put a line break into the message.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MailPageWidget::resizeEvent(QResizeEvent*) { layOut(); }

// Also forgets held keys and the focus request, so that nothing typed for an earlier mail turns up
// in the next one; until focusTo is called again, takeKey holds every key. The header and the
// status stay as they are.
void MailPageWidget::clearFields() {
  to_->clear();
  subject_->clear();
  message_->clear();
  heldKeys_.clear();
  focusGiven_ = focusPending_ = false;
}

void MailPageWidget::fillSubject(const QString& text) {
  subject_->setText(text);
  // setText leaves the cursor at the end, which would show the tail of a long name.
  subject_->setCursorPosition(0);
}

// The island lays the form over its page only once the page has come in,
// which may be before or after the moment the page asks for the keyboard.
void MailPageWidget::focusTo() {
  // The two flags live differently long: focusGiven_ stays set until clearFields and lets keys
  // through, while focusPending_ is used up by the first replay, so showing the form again does
  // not pull the keyboard back to To.
  focusGiven_ = focusPending_ = true;
  if (isVisible()) typeHeldKeys();
}

bool MailPageWidget::takeKey(const QKeyEvent& key) {
  // Once the form is visible and has been given the keyboard, the key is declined and left to the
  // caller.
  if (isVisible() && focusGiven_) return false;
  // Stores a copy, since the caller's event need not outlive this call.
  heldKeys_.emplace_back(key.clone());
  return true;
}

void MailPageWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Covers the case where focusTo came first. On a later show it only replays keys held while the
  // form was hidden, without moving the focus.
  if (focusGiven_) typeHeldKeys();
}

// To takes the keyboard first; then the keys typed before play in order to
// whichever field has it by then: a Return or Tab among them moves on as
// it would have later, and the keys after it follow.
void MailPageWidget::typeHeldKeys() {
  if (std::exchange(focusPending_, false)) to_->setFocus(Qt::OtherFocusReason);
  // The list is emptied before the first key is sent, so whatever a key sets off can hold new keys
  // or clear the form without disturbing this loop, and no key plays twice.
  for (const auto& key : std::exchange(heldKeys_, {})) {
    // Asked again for each key, because the one before may have moved the focus; To stands in when
    // no field has it.
    QWidget* field = focusWidget();
    QCoreApplication::sendEvent(field ? field : to_, key.get());
  }
}

void MailPageWidget::paintCard(QPainter& p, const QRectF& rect) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  CardBackground().paint(p, rect);
  p.restore();
}

void MailPageWidget::layOut() {
  // A form 400 wide leaves 400 - 96 - 18 = 286 for the content; the fields then start at 96 + 52 +
  // 10 = 158 and are 224 wide. Narrower forms are held at 0 rather than going negative.
  const double left = insetLeading, width = std::max(0.0, double(this->width()) - insetLeading - insetTrailing);
  // The same height paintHeader works out for itself; if the two differ, the header runs into the
  // To row or leaves a gap.
  const double headerH = std::max(QFontMetricsF(PageStyle::font(12.5, QFont::DemiBold)).height(), headerIcon);
  double y = insetY + headerH + headerGap;
  const double fieldLeft = left + labelWidth + labelSpacing;
  const double fieldWidth = std::max(0.0, left + width - fieldLeft);
  auto row = [&](QLabel* label, QLineEdit* field) {
    label->setGeometry(QRectF(left, y, labelWidth, rowHeight).toRect());
    field->setGeometry(QRectF(fieldLeft, y, fieldWidth, rowHeight).toRect());
    // Each call moves y below its row, so the order of the calls is the order on the page.
    y += rowHeight;
  };
  row(toLabel_, to_);
  // Remembered for paintDividers; the y += 1 after it reserves the line's own pixel.
  dividerY_[0] = y;
  y += 1;
  row(subjectLabel_, subject_);
  dividerY_[1] = y;
  y += 1 + messagePad;
  const double lineH = QFontMetricsF(fieldFont()).lineSpacing();
  message_->setGeometry(QRectF(left, y, width, 2 * lineH + 4).toRect());
  y += 2 * lineH + 4 + messagePad + footerGap;
  // The footer is placed from the right: Send at the edge, Cancel before it, each centred on the
  // taller one's height.
  const QSize send = send_->sizeHint(), cancel = cancel_->sizeHint();
  const double footerH = std::max(send.height(), cancel.height());
  const double right = left + width;
  send_->setGeometry(QRectF(right - send.width(), y + (footerH - send.height()) / 2, send.width(), send.height()).toRect());
  cancel_->setGeometry(QRectF(right - send.width() - itemSpacing - cancel.width(), y + (footerH - cancel.height()) / 2,
                              cancel.width(), cancel.height())
                           .toRect());
  // Takes what is left of Cancel, so Cancel must have its geometry first.
  status_->setGeometry(
      QRectF(left, y, std::max(0.0, cancel_->x() - itemSpacing - left), footerH).toRect());
}

void MailPageWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintHeader(p);
  paintDividers(p);
}

void MailPageWidget::paintHeader(QPainter& p) const {
  const QFont nameFont = PageStyle::font(12.5, QFont::DemiBold);
  const double headerH = std::max(QFontMetricsF(nameFont).height(), headerIcon);
  const QRectF header(insetLeading, insetY, std::max(0.0, width() - insetLeading - insetTrailing), headerH);
  // The file's header stays as it is while the page is open.
  static PaintCache drawn(4);
  // The key joins the file, name and details, the three values setHeader changes, so a new header
  // gets a new picture.
  drawn.paint(p, header, file_.toString() + u'\n' + name_ + u'\n' + details_,
              [&](QPainter& layer) { paintHeaderRow(layer, header); });
}

void MailPageWidget::paintHeaderRow(QPainter& p, const QRectF& header) const {
  const QFont nameFont = PageStyle::font(12.5, QFont::DemiBold), small = PageStyle::font(11);
  const double headerH = header.height();
  // Single-line drawing turns a line break in a name into a space, so the row keeps its height.
  const int line = Qt::AlignVCenter | Qt::TextSingleLine;
  double x = header.left();
  if (!file_.isEmpty()) {
    ShelfFile::paintIcon(p, QRectF(x, header.center().y() - headerIcon / 2, headerIcon, headerIcon), file_);
    x += headerIcon + itemSpacing;
  }
  const double viaW = QFontMetricsF(small).horizontalAdvance(PageTexts::Mail::via);
  const double detailsW = details_.isEmpty() ? 0 : QFontMetricsF(small).horizontalAdvance(details_);
  // Only the name gives way when space is short. With the right edge at 382, x at 122, via 40 wide
  // and details 60, it gets 382 - 40 - 8 - 60 - 8 - 122 = 144; without details their gap is not
  // taken off either.
  const double nameRoom = std::max(0.0, header.right() - viaW - itemSpacing - detailsW - (detailsW ? itemSpacing : 0) - x);
  const QFontMetricsF nameMetrics(nameFont);
  // Shortened in the middle, so both the start of a file name and its ending stay readable.
  const QString shown = nameMetrics.elidedText(name_, Qt::ElideMiddle, nameRoom);
  p.setFont(nameFont);
  p.setPen(Color::hex(u"#E6E8EB"));
  p.drawText(QRectF(x, header.top(), nameRoom, headerH), Qt::AlignLeft | line, shown);
  // Moves on by the width of the text as drawn, not by the room it had, so the details follow a
  // short name directly.
  x += nameMetrics.horizontalAdvance(shown) + itemSpacing;
  p.setFont(small);
  if (detailsW) {
    p.setPen(Color::hex(u"#7B8089"));
    p.drawText(QRectF(x, header.top(), detailsW, headerH), Qt::AlignLeft | line, details_);
  }
  p.setPen(Color::hex(u"#5F646D"));
  p.drawText(QRectF(header.right() - viaW, header.top(), viaW, headerH), Qt::AlignLeft | line, PageTexts::Mail::via);
}

void MailPageWidget::paintDividers(QPainter& p) const {
  // The same insets as in layOut, so the lines span exactly the width of the rows.
  const double width = std::max(0.0, this->width() - insetLeading - insetTrailing);
  for (double y : dividerY_) p.fillRect(QRectF(insetLeading, y, width, 1), PageStyle::white(0.07));
}
