#pragma once
// The shelf strip of the upload page: a header with the number of copies, a
// hint and "Clear" (which asks first), above a row of tiles scrolling
// sideways, newest first. A tile shows the copy's icon and name; dragging it
// drags the copy itself out of the island, and its menu sends it by email,
// shows it in the file manager or removes it. Painted into a rectangle by
// the page, which passes the pointer on.

#include <QPoint>
#include <QRectF>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "ControlClicks.h"
#include "IslandPage.h"

class AppState;
class QMenu;
class ShelfStore;

class ShelfView {
 public:
  static constexpr double tileWidth = 68;
  static constexpr double tileHeight = 60;
  static constexpr double tileSpacing = 6;
  static constexpr double headerHeight = 16;
  static constexpr double rowSpacing = 8;
  // How far a press moves before it turns into a drag.
  static constexpr double dragDistance = 4;

  struct Services {
    std::function<void(const QUrl&)> reveal;     // show in the file manager
    std::function<void(const QUrl&)> startDrag;  // drag the copy out
  };

  ShelfView(AppState& state, ShelfStore& shelf, Services services);

  void paint(QPainter& painter, const QRectF& rect) const;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const;
  bool hover(const QRectF& rect, std::optional<QPointF> at);
  bool press(const QRectF& rect, QPointF at);
  // True when the drawing changed.
  bool drag(const QRectF& rect, QPointF at);
  void release(const QRectF& rect, QPointF at);
  bool scroll(const QRectF& rect, QPointF at, double dy);
  QString toolTip(const QRectF& rect, QPointF at) const;
  // The menu of the tile under `at`; none elsewhere.
  std::unique_ptr<QMenu> menu(const QRectF& rect, QPointF at) const;

  bool confirmingClear() const { return confirmingClear_; }
  QRectF tileRect(const QRectF& rect, qsizetype index) const;  // scrolled
  std::optional<qsizetype> tileAt(const QRectF& rect, QPointF at) const;

  // "Send by email": the copy becomes the dropped file, the mail page opens.
  static void sendByEmail(AppState& state, const QUrl& url);

 private:
  struct Frames {
    QRectF header, count, hint, clear, row;
  };
  Frames frames(const QRectF& rect) const;
  double maxScroll(const QRectF& rect) const;
  void paintHeader(QPainter& p, const Frames& f) const;
  void paintTiles(QPainter& p, const QRectF& rect) const;
  void paintConfirmation(QPainter& p, const QRectF& rect) const;

  AppState& state_;
  ShelfStore& shelf_;
  Services services_;
  bool confirmingClear_ = false;
  std::optional<qsizetype> hovered_;
  ControlClicks clicks_;
  // A press on a tile that may become a drag.
  std::optional<QUrl> pressedTile_;
  QPointF pressedAt_;
  double scroll_ = 0;
};
