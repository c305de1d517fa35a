#include "ShelfImportFailureView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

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

// The message's lines as shown: wrapped to the width, the last one cut
// with an ellipsis when more follow.
QStringList shownLines(const QString& text, double width) {
  QTextLayout layout(text, messageFont());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == messageLines - 1) {
      const QString rest = text.mid(line.textStart()).simplified();
      lines << QFontMetricsF(messageFont()).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

Frames frames(const QRectF& rect, const ShelfImportFailure& failure) {
  const QFontMetricsF title(titleFont()), message(messageFont()), button(buttonFont());
  const double messageH = message.height() * double(std::max<qsizetype>(1, shownLines(failure.message, rect.width()).size()));
  const double height = title.height() + spacing + messageH + spacing + button.height();
  const double top = rect.center().y() - height / 2;
  const double buttonsTop = top + title.height() + spacing + messageH + spacing;
  const double retryW = button.horizontalAdvance(PageTexts::Shelf::tryAgain);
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

QString ShelfImportFailureView::backTitle(const ShelfImportFailure& failure) {
  return failure.savedCount < 1 ? PageTexts::Shelf::backToShelf : PageTexts::Shelf::showSaved;
}

void ShelfImportFailureView::paint(QPainter& p, const QRectF& rect, const ShelfImportFailure& failure) {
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
  for (const QString& text : shownLines(failure.message, rect.width())) {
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
                                                                  const Actions& actions) {
  const Frames f = frames(rect, failure);
  return {{QAccessible::Button, PageTexts::Shelf::tryAgain, f.retry, actions.retry, {}},
          {QAccessible::Button, backTitle(failure), f.back, actions.dismiss, {}}};
}

QString ShelfImportFailureView::toolTip(const QRectF& rect, const ShelfImportFailure& failure, QPointF at) {
  return frames(rect, failure).message.contains(at) ? failure.message : QString();
}
