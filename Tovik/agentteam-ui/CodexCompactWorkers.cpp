#include "CodexCompactWorkers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {
QFont labelFont() {
  QFont f;
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  return f;
}
}  // namespace

void CodexCompactWorkers::paint(QPainter& p, const QRectF& frame, const std::optional<NotchHUD>& hud,
                                const std::optional<NotchBanner>& banner, double opacity) {
  if (opacity <= 0 || frame.width() <= 0) return;
  p.save();
  p.setOpacity(p.opacity() * opacity);
  if (hud) {
    // A thin level bar across the wing.
    const QRectF track(frame.left() + 4, frame.center().y() - 2, frame.width() - 8, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawRoundedRect(track, 2, 2);
    QRectF fill = track;
    fill.setWidth(track.width() * std::clamp(hud->level, 0.0, 1.0));
    p.setBrush(QColor(255, 255, 255, hud->muted ? 89 : 242));
    p.drawRoundedRect(fill, 2, 2);
  } else if (banner) {
    // Elided once per text and width, not per frame.
    if (banner->text != bannerText_ || frame.width() != labelWidth_) {
      bannerText_ = banner->text;
      labelWidth_ = frame.width();
      bannerLabel_.setText(QFontMetricsF(labelFont()).elidedText(bannerText_, Qt::ElideRight, labelWidth_));
      bannerLabel_.setTextFormat(Qt::PlainText);
      bannerLabel_.prepare(QTransform(), labelFont());
    }
    p.setFont(labelFont());
    p.setPen(QColor(0xF5, 0xF6, 0xF8));
    const QSizeF s = bannerLabel_.size();
    p.drawStaticText(QPointF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2), bannerLabel_);
  }
  p.restore();
}
