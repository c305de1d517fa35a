#pragma once
// The upload page: the drop target while files are dragged over the island,
// otherwise the report of a failed import or the shelf, or the drop target
// again when there is neither.

#include <functional>
#include <vector>

#include "IslandPage.h"
#include "Published.h"

class AppState;
class ShelfStore;

class UploadView : public IslandPage {
 public:
  enum class Content { dropZone, failure, shelf };

  // `retryImport` runs the import again for the failed files.
  UploadView(AppState& state, const ShelfStore& shelf, std::function<void(const QList<QUrl>&)> retryImport);

  void paint(QPainter& painter, double now) override;
  Content content() const;

  // The two actions of a failed import.
  void retry();
  void dismiss();

 private:
  void drawCard(QPainter& p, bool targeted) const;
  void drawDropZone(QPainter& p, bool targeted) const;

  AppState& state_;
  const ShelfStore& shelf_;
  std::function<void(const QList<QUrl>&)> retryImport_;
  std::vector<Subscription> subscriptions_;
};
