/*
 * Brightness changes icon at 0.5; volume shows a slash when muted or nearly zero, then one to
 * three waves by thirds.
 */
#include "NotchHUD.h"

QString NotchHUD::icon() const {
  if (kind == Kind::brightness) return level < 0.5 ? QStringLiteral("sun.min.fill") : QStringLiteral("sun.max.fill");
  if (muted || level <= 0.001) return QStringLiteral("speaker.slash.fill");
  if (level < 0.34) return QStringLiteral("speaker.wave.1.fill");
  if (level < 0.67) return QStringLiteral("speaker.wave.2.fill");
  return QStringLiteral("speaker.wave.3.fill");
}
