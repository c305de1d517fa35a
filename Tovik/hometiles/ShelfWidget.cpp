/*
 * Lays out the newest copies as a row of equal cells along the tile's bottom edge, or an
 * invitation while the shelf is empty. Painting, controls, dragging and tool tips take their
 * geometry from cellRect(), so a file is picked up exactly where it is drawn. The store is read
 * afresh on each call, and cell i stands for entry i of its file list.
 */
#include "ShelfWidget.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Color.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "ShelfFile.h"
#include "TileStyle.h"

namespace {
constexpr double spacing = 6;
constexpr double cellSpacing = 8;
constexpr double iconSize = 30;
constexpr double cellStack = 3;
constexpr int hintLines = 3;
QFont nameFont() { return PageStyle::font(9.5); }
QFont countFont() { return PageStyle::font(10.5); }
const QString captionIcon = QStringLiteral("tray");
double cellHeight() { return iconSize + cellStack + QFontMetricsF(nameFont()).height(); }
}  // namespace

// The cells share the width left after the gaps: three in 196 give (196 - 16) / 3 = 60 each,
// starting at 0, 68 and 136. A single copy takes the whole width; an empty shelf skips the
// division by zero.
QRectF ShelfWidget::cellRect(const QRectF& rect, qsizetype index) const {
  const qsizetype count = cellCount();
  const double width = count ? (rect.width() - cellSpacing * double(count - 1)) / double(count) : 0;
  return {rect.left() + double(index) * (width + cellSpacing), rect.bottom() - cellHeight(), std::max(0.0, width),
          cellHeight()};
}

void ShelfWidget::paint(QPainter& p, const QRectF& rect, const QDateTime&) const {
  const auto& files = shelf_.files();
  const double captionH = TileStyle::paintCaption(p, rect, captionIcon, PageTexts::Shelf::title);
  if (files.isEmpty()) {
    const double top = rect.top() + captionH + spacing;
    TileStyle::paintText(p, QRectF(rect.left(), top, rect.width(), rect.bottom() - top), emptyTitle,
                         PageStyle::font(13, QFont::DemiBold), TileStyle::titleColor(), 2);
    // The hint goes on below when the tile is too narrow for it; never cut.
    const QFont detail = PageStyle::font(11);
    // Measured with the same font, width and line limit as the drawing below, so the hint's last
    // line ends at the bottom edge however many lines it takes.
    const double detailH =
        double(TileStyle::wrappedLines(emptyDetail, detail, rect.width(), hintLines).size()) * QFontMetricsF(detail).height();
    TileStyle::paintText(p, QRectF(rect.left(), rect.bottom() - detailH, rect.width(), detailH), emptyDetail, detail,
                         TileStyle::dimColor(), hintLines);
    return;
  }
  const QString count = PageTexts::Shelf::count(files.size());
  const double countW = QFontMetricsF(countFont()).horizontalAdvance(count);
  TileStyle::paintText(p, QRectF(rect.right() - countW, rect.top(), countW, captionH), count, countFont(),
                       TileStyle::dimColor());
  const QFontMetricsF names(nameFont());
  for (qsizetype i = 0; i < cellCount(); ++i) {
    const QRectF cell = cellRect(rect, i);
    ShelfFile::paintIcon(p, QRectF(cell.center().x() - iconSize / 2, cell.top(), iconSize, iconSize), files[i]);
    p.setFont(nameFont());
    p.setPen(Color::hex(u"#C5C8CD"));
    // Eliding in the middle keeps both the start of the name and its extension readable.
    p.drawText(QRectF(cell.left(), cell.top() + iconSize + cellStack, cell.width(), names.height()),
               Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               names.elidedText(ShelfFile::name(files[i]), Qt::ElideMiddle, cell.width()));
  }
}

std::vector<IslandPage::Control> ShelfWidget::controls(const QRectF& rect) const {
  std::vector<IslandPage::Control> out;
  for (qsizetype i = 0; i < cellCount(); ++i)
    out.push_back({QAccessible::ListItem, ShelfFile::name(shelf_.files()[i]), cellRect(rect, i), {}, {}});
  return out;
}

// The gaps between cells and the space above them yield no file, which leaves a press there to the
// tile's tap.
std::optional<QUrl> ShelfWidget::dragItem(const QRectF& rect, QPointF at) const {
  for (qsizetype i = 0; i < cellCount(); ++i)
    if (cellRect(rect, i).contains(at)) return shelf_.files()[i];
  return std::nullopt;
}

QString ShelfWidget::toolTipAt(const QRectF& rect, QPointF at) const {
  const auto item = dragItem(rect, at);
  return item ? ShelfFile::name(*item) : QString();
}
