#include "IslandPanel.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QWindow>

#include "AppState.h"
#include "IslandConst.h"
#include "OverlayWindowHints.h"

IslandPanel::IslandPanel(AppState& state) : QWidget(nullptr), state_(state), shape_(*this) {
  setWindowTitle(QStringLiteral("Tovik"));
  OverlayWindowHints::apply(this);
  setFixedSize(panelWidth, panelHeight);
  // The island is hardly ever the active window (it takes the keyboard only
  // for typing), and Qt shows tooltips only in the active one.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  OverlayWindowHints::setTransparentForInput(this, true);
}

QRectF IslandPanel::currentIslandFrame(double nw, double nh) const {
  const QSizeF s = islandTargetSize(state_.mode(), state_.view(), nw, nh);
  return {(width() - s.width()) / 2, 0, s.width(), s.height()};
}

void IslandPanel::setInputArea(const QRect& area) {
  if (area == inputArea_) return;
  inputArea_ = area;
  OverlayWindowHints::setInputArea(this, area);
}

void IslandPanel::setShape(const QPainterPath& outline) { shape_.set(outline); }

void IslandPanel::showEvent(QShowEvent* event) {
  shape_.shown();
  QWidget::showEvent(event);
}

void IslandPanel::makeKey() { OverlayWindowHints::setAcceptsFocus(this, true); }

void IslandPanel::resignKey() { OverlayWindowHints::setAcceptsFocus(this, false); }

bool IslandPanel::isKey() const {
  const QWindow* handle = windowHandle();
  return handle && handle->isActive();
}
