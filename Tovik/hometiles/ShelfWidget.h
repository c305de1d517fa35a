#pragma once
// The shelf tile: how many copies wait on the shelf and the three newest,
// each of which can be dragged straight out of the tile; an invitation to
// drop files while the shelf is empty.

#include "ShelfStore.h"
#include "TileContent.h"

class ShelfWidget : public TileContent {
 public:
  static constexpr qsizetype shown = 3;
  static inline const QString emptyTitle = QStringLiteral("Drop files on the notch");
  static inline const QString emptyDetail = QStringLiteral("They wait here until you drag them out");

  explicit ShelfWidget(const ShelfStore& shelf) : shelf_(shelf) {}

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const override;
  std::optional<QUrl> dragItem(const QRectF& rect, QPointF at) const override;

  // The cell of the `index`th newest copy.
  QRectF cellRect(const QRectF& rect, qsizetype index) const;
  // The name of the copy under the pointer.
  QString toolTipAt(const QRectF& rect, QPointF at) const override;

 private:
  qsizetype cellCount() const { return std::min(shown, shelf_.files().size()); }

  const ShelfStore& shelf_;
};
