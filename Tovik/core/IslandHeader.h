#pragma once
// The header row of the open island: the page tabs on the left, the live
// level display in the middle while a level notice is held, and the
// teleprompter, settings and sound buttons on the right. Pointer positions
// are in the header's own coordinates (origin top-left).

#include <QRectF>
#include <QString>
#include <array>
#include <optional>

#include "HUDLevel.h"
#include "IslandMotion.h"
#include "NotchHUD.h"
#include "TabButton.h"

class AppState;
class NotificationCenter;
class QPainter;
class Symbol;

class IslandHeader {
 public:
  static constexpr double height = 34;
  static constexpr double hudBarWidth = 110;
  enum class Button { teleprompter, settings, sound };

  IslandHeader(AppState& state, NotificationCenter& notifications);

  // Lays the row out for a width.
  void layout(double width);
  double width() const { return width_; }

  // The level notice to show, or none; its capsule springs in and out.
  void setHud(const std::optional<NotchHUD>& hud, double now);

  void paint(QPainter& painter, double now) const;
  bool isAnimating(double now) const;

  // The pointer moved to `p`, or left (none); true when a hover changed.
  bool hover(std::optional<QPointF> p);
  // A click at `p`; true when it hit a tab or a button.
  bool click(QPointF p);
  QString toolTipAt(QPointF p) const;
  // 0 to 3 for the tabs, 4 to 6 for the buttons, -1 elsewhere.
  int controlAt(QPointF p) const;
  static constexpr int controlCount = 7;
  // A control by that number: its frame, the name assistive technology
  // reads (its tool tip, which follows the state), and pressing it.
  QRectF controlRect(int control) const;
  QString accessibleName(int control) const;
  bool isTab(int control) const { return control >= 0 && control < static_cast<int>(tabs_.size()); }
  void activate(int control);

  const std::array<TabButton, 4>& tabs() const { return tabs_; }
  QRectF buttonRect(Button button) const { return buttonRects_[static_cast<size_t>(button)]; }
  QString buttonToolTip(Button button) const;
  // The capsule as drawn at full size; empty while no notice is held.
  QRectF hudRect() const;
  double hudShown(double now) const { return hudShown_.value(now); }

 private:
  void paintTabs(QPainter& p) const;
  void paintHud(QPainter& p, double now) const;
  void paintButtons(QPainter& p) const;
  const Symbol& buttonSymbol(Button button) const;
  QColor buttonColor(Button button) const;
  void press(Button button);

  AppState& state_;
  NotificationCenter& notifications_;
  std::array<TabButton, 4> tabs_;
  std::array<QRectF, 3> buttonRects_;
  double width_ = 0;
  double tabsRight_ = 0;
  HUDLevel hudLevel_;
  AnimatedValue hudShown_;
  bool hasHud_ = false;
  const Symbol* teleprompter_;
  const Symbol* gear_;
  const Symbol* gearFilled_;
  const Symbol* speaker_;
  const Symbol* speakerSlash_;
};
