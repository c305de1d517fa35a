#include "IslandPanel.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

#include "AppState.h"
#include "IslandConst.h"
#include "OverlayWindowHints.h"

IslandPanel::IslandPanel(AppState& state) : QWidget(nullptr), state_(state) {
  setWindowTitle(QStringLiteral("Tovik"));
  OverlayWindowHints::apply(this);
  setFixedSize(panelWidth, panelHeight);
  OverlayWindowHints::setTransparentForInput(this, true);
  cutToShape_ = OverlayWindowHints::needsShapeMask();
}

QRectF IslandPanel::currentIslandFrame(double nw, double nh) const {
  const QSizeF s = islandTargetSize(state_.mode(), state_.view(), nw, nh);
  return {(width() - s.width()) / 2, 0, s.width(), s.height()};
}

void IslandPanel::setIgnoresMouseEvents(bool ignores) {
  if (ignores == ignoresMouse_) return;
  ignoresMouse_ = ignores;
  OverlayWindowHints::setTransparentForInput(this, ignores);
}

bool IslandPanel::ignoresMouseEvents() const { return ignoresMouse_; }

void IslandPanel::setShape(const QRegion& region) {
  shape_ = region;
  if (cutToShape_ && !region.isEmpty()) setMask(region);
}

void IslandPanel::showEvent(QShowEvent* event) {
  // A compositing manager may have come or gone while the window was away.
  cutToShape_ = OverlayWindowHints::needsShapeMask();
  if (!cutToShape_) clearMask();
  else if (!shape_.isEmpty()) setMask(shape_);
  QWidget::showEvent(event);
}

void IslandPanel::makeKey() { OverlayWindowHints::setAcceptsFocus(this, true); }

void IslandPanel::resignKey() { OverlayWindowHints::setAcceptsFocus(this, false); }

bool IslandPanel::isKey() const {
  const QWindow* handle = windowHandle();
  return handle && handle->isActive();
}
