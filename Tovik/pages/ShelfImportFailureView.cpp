/*
 * Lays out and paints the import notice from the arguments alone and keeps no state. `frames`
 * places the four parts for painting, controls and hover help, while `wrappedLines` supplies the
 * line count that both the height and the scroll limit rest on. A caller must pass the same
 * rectangle and first line to `paint` and `controls`, or the accessible text will differ from what
 * is drawn.
 */
#include "ShelfImportFailureView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "Color.h"
#include "PageStyle.h"
#include "PageTexts.h"

namespace {
constexpr double spacing = 5;
constexpr double buttonSpacing = 12;
constexpr int messageLines = 2;

QFont titleFont() { return PageStyle::font(13, QFont::DemiBold); }
QFont messageFont() { return PageStyle::font(11); }
QFont buttonFont() { return PageStyle::font(11, QFont::Medium); }

struct Frames {
  QRectF title, message, retry, back;
};

// The message's lines wrapped to the width.
QStringList wrappedLines(const QString& text, double width) {
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, messageFont());
    QTextOption option;
    // A long file name without spaces is broken inside the word instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Each line needs its width set before its length can be read, and the next line starts where
    // it ends. An invalid line means the paragraph is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return lines;
}

// The largest first line that still fills the view: 5 lines give 3, while 1 or 2 lines give 0 and
// cannot scroll.
int lastFirstLine(qsizetype lines) { return static_cast<int>(std::max<qsizetype>(0, lines - messageLines)); }

// The lines shown from `first` on: two at most, the last one ending in an
// ellipsis when more follow.
QStringList shownLines(const QString& text, double width, int first) {
  const QStringList lines = wrappedLines(text, width);
  // The caller's first line may be out of date, for instance after a wider rectangle has left
  // fewer lines, so it is brought back into range.
  first = std::clamp(first, 0, lastFirstLine(lines.size()));
  QStringList shown = lines.mid(first, messageLines);
  // With 5 lines, starting at 0 leaves more below and gets the ellipsis; starting at 3 reaches the
  // end and does not.
  if (first + messageLines < lines.size() && !shown.isEmpty())
    shown.back() =
        QFontMetricsF(messageFont()).elidedText(shown.back() + QStringLiteral(" …"), Qt::ElideRight, width);
  return shown;
}

Frames frames(const QRectF& rect, const ShelfImportFailure& failure) {
  const QFontMetricsF title(titleFont()), message(messageFont()), button(buttonFont());
  // The height depends on the whole message, not on the lines now shown, so the title and buttons
  // stay still while it scrolls. At least one line is reserved, two at most.
  const qsizetype lines = std::clamp<qsizetype>(wrappedLines(failure.message, rect.width()).size(), 1, messageLines);
  const double messageH = message.height() * double(lines);
  const double height = title.height() + spacing + messageH + spacing + button.height();
  const double top = rect.center().y() - height / 2;
  const double buttonsTop = top + title.height() + spacing + messageH + spacing;
  const double retryW = button.horizontalAdvance(PageTexts::Shelf::tryAgain);
  // The back button is measured with the title it will show, which depends on how many files were
  // saved.
  const double backW = button.horizontalAdvance(ShelfImportFailureView::backTitle(failure));
  return {QRectF(rect.left(), top, rect.width(), title.height()),
          QRectF(rect.left(), top + title.height() + spacing, rect.width(), messageH),
          QRectF(rect.left(), buttonsTop, retryW, button.height()),
          QRectF(rect.left() + retryW + buttonSpacing, buttonsTop, backW, button.height())};
}
}  // namespace

QString ShelfImportFailureView::title(const ShelfImportFailure& failure) {
  return failure.savedCount > 0 ? PageTexts::Shelf::someNotSaved : PageTexts::Shelf::noneSaved;
}

// Splits at the same point as `title`: with 0 files saved it leads back to the shelf, from 1 on it
// offers the saved ones.
QString ShelfImportFailureView::backTitle(const ShelfImportFailure& failure) {
  return failure.savedCount < 1 ? PageTexts::Shelf::backToShelf : PageTexts::Shelf::showSaved;
}

void ShelfImportFailureView::paint(QPainter& p, const QRectF& rect, const ShelfImportFailure& failure, int firstLine) {
  const Frames f = frames(rect, failure);
  const int line = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  p.save();
  p.setFont(titleFont());
  p.setPen(PageStyle::defaultText());
  p.drawText(f.title, line, title(failure));
  p.setFont(messageFont());
  p.setPen(Color::hex(u"#A9ADB5"));
  const double lineH = QFontMetricsF(messageFont()).height();
  double y = f.message.top();
  // At most two lines come back, each drawn one font height below the last, which matches the
  // height `frames` set aside.
  for (const QString& text : shownLines(failure.message, rect.width(), firstLine)) {
    p.drawText(QRectF(f.message.left(), y, f.message.width(), lineH), line, text);
    y += lineH;
  }
  p.setFont(buttonFont());
  p.setPen(PageStyle::defaultText());
  p.drawText(f.retry, line, PageTexts::Shelf::tryAgain);
  p.setPen(PageStyle::secondaryText());
  p.drawText(f.back, line, backTitle(failure));
  p.restore();
}

std::vector<IslandPage::Control> ShelfImportFailureView::controls(const QRectF& rect, const ShelfImportFailure& failure,
                                                                  const Actions& actions, int firstLine) {
  const Frames f = frames(rect, failure);
  const QString shown = shownLines(failure.message, rect.width(), firstLine).join(QLatin1Char(' '));
  // The static text carries the whole message as its name and the lines in view as its value, so
  // scrolling changes only the value.
  return {{QAccessible::StaticText, failure.message, f.message, {}, shown},
          {QAccessible::Button, PageTexts::Shelf::tryAgain, f.retry, actions.retry, {}},
          {QAccessible::Button, backTitle(failure), f.back, actions.dismiss, {}}};
}

int ShelfImportFailureView::scrolled(const QRectF& rect, const ShelfImportFailure& failure, int firstLine, int lines) {
  // With 5 lines and the first at 2, scrolling 3 down stops at 3 and scrolling 4 up stops at 0.
  return std::clamp(firstLine + lines, 0, lastFirstLine(wrappedLines(failure.message, rect.width()).size()));
}

QString ShelfImportFailureView::toolTip(const QRectF& rect, const ShelfImportFailure& failure, QPointF at) {
  return frames(rect, failure).message.contains(at) ? failure.message : QString();
}
