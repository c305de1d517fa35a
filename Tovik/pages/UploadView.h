#pragma once
// The upload page: the drop target while files are dragged over the island,
// otherwise the report of a failed import or the shelf, or the drop target
// again when there is neither.

#include <functional>
#include <vector>

#include "ControlClicks.h"
#include "IslandPage.h"
#include "Published.h"
#include "ShelfView.h"

class AppState;
class ShelfStore;

class UploadView : public IslandPage {
 public:
  enum class Content { dropZone, failure, shelf };

  // `retryImport` runs the import again for the failed files.
  UploadView(AppState& state, ShelfStore& shelf, std::function<void(const QList<QUrl>&)> retryImport,
             ShelfView::Services shelfServices = {});

  void paint(QPainter& painter, double now) override;
  Content content() const;
  // Where the failure notice and the shelf strip lie.
  QRectF contentRect() const;
  const ShelfView& shelfView() const { return shelfView_; }
  int failureFirstLine() const { return failureLine_; }

  std::vector<Control> controls() const override;
  bool hover(std::optional<QPointF> at) override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void drag(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  bool scroll(QPointF at, double dy) override;
  bool contextMenu(QPointF at, QPoint globalPos) override;
  QString toolTipAt(QPointF at) const override;

  // The two actions of a failed import.
  void retry();
  void dismiss();

 private:
  void drawCard(QPainter& p, bool targeted) const;
  void drawDropZone(QPainter& p, bool targeted) const;

  AppState& state_;
  const ShelfStore& shelf_;
  std::function<void(const QList<QUrl>&)> retryImport_;
  ShelfView shelfView_;
  ControlClicks failureClicks_;
  // The failure's first line shown, and wheel travel not yet a whole line.
  int failureLine_ = 0;
  double failureScroll_ = 0;
  std::vector<Subscription> subscriptions_;
};
