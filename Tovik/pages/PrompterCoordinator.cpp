/*
 * Keeps a text view and the teleprompter model in step in both directions. update() puts the
 * script, size and editability into the view, layoutText() measures the text and reports its
 * height to the model, and scrollToModel() moves the scroll bar to the model's offset. Typing and
 * scrolling travel back through textChanged() and boundsChanged(), with applyingOffset_ marking
 * the scroll changes made here. attach() has to come first, since update() does nothing without a
 * view.
 */
#include "PrompterCoordinator.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <cmath>

#include "PageStyle.h"
#include "PrompterTextView.h"
#include "TeleprompterModel.h"

namespace {

// Raised for the whole span of a guarded step.
class Guard {
 public:
  // Remembers the former value, so a guard nested in another leaves the flag raised until the
  // outer one ends.
  explicit Guard(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~Guard() { flag_ = previous_; }

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace

PrompterCoordinator::PrompterCoordinator(TeleprompterModel& model) : model_(model) {
  connect(&model_, &TeleprompterModel::scrollChanges, this, [this](double) { scrollToModel(); });
}

void PrompterCoordinator::attach(PrompterTextView* view) {
  view_ = view;
  view->onResize = [this] { layoutText(); };
  view->onWindowChange = [this] { focusEditorIfNeeded(); };
  view->onManualScroll = [this] {
    if (model_.isPlaying()) model_.isPlaying.set(false);
  };
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { boundsChanged(); });
  connect(view, &QTextEdit::textChanged, this, [this] { textChanged(); });
}

void PrompterCoordinator::update(const QString& script, double fontSize, bool isEditing, bool isActive) {
  if (!view_) return;
  isActive_ = isActive;
  const bool editable = isEditing && isActive;
  view_->setReadOnly(!editable);
  // Lets the next editing session take the focus again; during a session the flag keeps repeated
  // updates from grabbing it.
  if (!editable) wasEditing_ = false;
  focusEditorIfNeeded();
  // Typed text comes back already equal to script_, because textChanged() stored it, so the
  // document is not rebuilt under the caret.
  if (script == script_ && fontSize == fontSize_) return;
  script_ = script;
  fontSize_ = fontSize;
  const int caret = view_->textCursor().position();
  {
    // Clearing the document would otherwise run textChanged(), which during editing writes the
    // emptied text into the model.
    const QSignalBlocker quiet(view_);
    replaceText(script, fontSize);
  }
  QTextCursor cursor(view_->document());
  // A shorter script pulls the caret back to its end: caret 50 in a 20-character script becomes
  // 20.
  cursor.setPosition(std::min(caret, static_cast<int>(script.size())));
  view_->setTextCursor(cursor);
  layoutText();
}

// Line and paragraph spacing grow with the size; the text is light on the
// dark card. The formats are set on the empty document and the script goes
// in as one insertion whose new blocks take them over: one pass over the
// text instead of three.
void PrompterCoordinator::replaceText(const QString& script, double fontSize) {
  QTextDocument* document = view_->document();
  document->clear();
  QTextFrameFormat frame = document->rootFrame()->frameFormat();
  frame.setLeftMargin(PrompterTextView::insetX);
  frame.setRightMargin(PrompterTextView::insetX);
  frame.setTopMargin(PrompterTextView::insetY);
  frame.setBottomMargin(PrompterTextView::insetY);
  document->rootFrame()->setFrameFormat(frame);

  const QFont font = PageStyle::font(fontSize, QFont::Medium);
  document->setDefaultFont(font);
  QTextCharFormat text;
  text.setFont(font);
  text.setForeground(QColor::fromRgbF(0.96f, 0.96f, 0.96f));
  QTextBlockFormat block;
  block.setLineHeight(fontSize * 0.32, QTextBlockFormat::LineDistanceHeight);
  block.setBottomMargin(fontSize * 0.15);

  QTextCursor cursor(document);
  cursor.setBlockFormat(block);
  cursor.setBlockCharFormat(text);
  cursor.insertText(script, text);
  view_->setCurrentCharFormat(text);
}

void PrompterCoordinator::layoutText() {
  if (!view_ || view_->viewport()->width() <= 0) return;
  const QSize visible = view_->viewport()->size();
  {
    // A new text width can move the scroll bar, which boundsChanged() would otherwise pass to the
    // model as the user's scroll.
    Guard guard(applyingOffset_);
    QTextDocument* document = view_->document();
    document->setTextWidth(visible.width());
    // Never less than the viewport, so a text 120 high in a view of 300 counts as 300 and leaves
    // nothing to scroll.
    contentHeight_ = std::max<double>(visible.height(), std::ceil(document->size().height()));
  }
  model_.updateBounds(contentHeight_, visible.height());
  scrollToModel();
}

void PrompterCoordinator::scrollToModel() {
  if (!view_) return;
  Guard guard(applyingOffset_);
  QScrollBar* bar = view_->verticalScrollBar();
  const int maximum = static_cast<int>(std::ceil(contentHeight_)) - view_->viewport()->height();
  // setValue() clamps to the bar's range, so a range that lags behind the layout is raised first:
  // content 900 in a view of 300 needs a maximum of 600.
  if (bar->maximum() < maximum) bar->setRange(0, maximum);
  bar->setValue(static_cast<int>(std::lround(model_.offset())));
}

void PrompterCoordinator::focusEditorIfNeeded() {
  if (!view_ || !isActive_ || !model_.isEditing() || wasEditing_) return;
  if (!view_->isVisible()) return;  // tried again when it is shown
  view_->setFocus(Qt::OtherFocusReason);
  wasEditing_ = true;
}

void PrompterCoordinator::textChanged() {
  if (!view_ || !model_.isEditing()) return;
  script_ = view_->toPlainText();
  model_.setScript(script_);
  layoutText();
}

void PrompterCoordinator::boundsChanged() {
  if (!view_ || applyingOffset_) return;
  const double position = std::max(0, view_->verticalScrollBar()->value());
  // The bar holds whole pixels and the model fractions: offset 10.4 shows as 10, and that rounding
  // must not be sent back as a seek.
  if (std::abs(position - model_.offset()) > 0.5) model_.seek(position);
}
