#pragma once
// What the island panel shows: the island's black body at its target size,
// the mascot in its place, and the open page. Pages are still placeholders
// that name themselves in their own accent colour, so a person can tell
// them apart.

#include <QWidget>
#include <vector>

#include "Published.h"

class AppState;
class BotCanvasView;
class IslandPanel;

class IslandRootView : public QWidget {
  Q_OBJECT
 public:
  IslandRootView(AppState& state, IslandPanel& panel, QWidget* parent);

  // The mascot's centre in the panel and its diameter, for the current mode
  // and page; diameter 0 when the page shows no mascot.
  struct MascotPlacement {
    QPointF center;
    double diameter = 0;
  };
  MascotPlacement mascotPlacement() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void drawBody(QPainter& p, const QRectF& island) const;
  void drawPage(QPainter& p, const QRectF& island) const;
  void drawGreeting(QPainter& p, const QRectF& island) const;

  AppState& state_;
  IslandPanel& panel_;
  BotCanvasView* mascot_;
  std::vector<Subscription> subscriptions_;
};
