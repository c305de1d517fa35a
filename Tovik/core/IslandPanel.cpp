#include "IslandPanel.h"

#include <QRegion>

#include "AppState.h"
#include "IslandConst.h"
#include "OverlayWindowHints.h"

IslandPanel::IslandPanel(AppState& state) : QWidget(nullptr), state_(state) {
  setWindowTitle(QStringLiteral("Tovik"));
  OverlayWindowHints::apply(this);
  setFixedSize(panelWidth, panelHeight);
}

QRectF IslandPanel::currentIslandFrame(double nw, double nh) const {
  const QSizeF s = islandTargetSize(state_.mode(), state_.view(), nw, nh);
  return {(width() - s.width()) / 2, 0, s.width(), s.height()};
}

void IslandPanel::updateInputRegion() {
  const QRectF hit = currentIslandFrame(notchWidth, notchHeight).adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
  setMask(QRegion(hit.toAlignedRect().intersected(rect())));
}

void IslandPanel::makeKey() { OverlayWindowHints::setAcceptsFocus(this, true); }

void IslandPanel::resignKey() { OverlayWindowHints::setAcceptsFocus(this, false); }

void IslandPanel::enterEvent(QEnterEvent*) {
  if (onPointerInside) onPointerInside(true);
}

void IslandPanel::leaveEvent(QEvent*) {
  if (onPointerInside) onPointerInside(false);
}
