/*
 * Sets up a frameless, transparent text editor and hands resize, wheel and show events on through
 * three optional callbacks. Each handler also runs QTextEdit's own, and a callback left unset is
 * skipped.
 */
#include "PrompterTextView.h"

#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>

#include "PageTexts.h"

PrompterTextView::PrompterTextView(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(PageTexts::Prompter::scriptName);
  // A document has a margin of its own by default, which would add to whatever inset the text is
  // given.
  document()->setDocumentMargin(0);
  document()->setUndoRedoEnabled(true);
}

void PrompterTextView::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  const QSize visible = viewport()->size();
  // Only a changed viewport size is passed on, read after QTextEdit has handled the event, so the
  // text is not laid out again for nothing.
  if (visible == lastSize_) return;
  lastSize_ = visible;
  if (onResize) onResize();
}

// The wheel pauses reading before it moves the text.
void PrompterTextView::wheelEvent(QWheelEvent* event) {
  if (onManualScroll) onManualScroll();
  QTextEdit::wheelEvent(event);
}

void PrompterTextView::showEvent(QShowEvent* event) {
  QTextEdit::showEvent(event);
  if (onWindowChange) onWindowChange();
}

bool PrompterTextView::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

// Whatever was copied arrives as its plain text.
void PrompterTextView::insertFromMimeData(const QMimeData* source) {
  if (source->hasText()) textCursor().insertText(source->text());
}
