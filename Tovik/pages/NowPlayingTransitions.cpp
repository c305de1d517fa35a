/*
 * Compares the player's state with the state last taken and starts a fade from 0 to 1 where they
 * differ. The paint methods read only what follow stored, so follow comes first in a frame. While
 * running is true the old and new pictures are mixed by the fade's progress.
 */
#include "NowPlayingTransitions.h"

#include <QPainter>
#include <QPainterPath>

#include "NowPlaying.h"
#include "PageStyle.h"
#include "PaintCache.h"
#include "SymbolIcons.h"

namespace {
const QColor placeholderColor(0x5F, 0x64, 0x6D);

// Setting 0 first makes a change in the middle of an earlier fade begin again from the start.
void restart(AnimatedValue& fade, double duration, double now) {
  fade.set(0);
  fade.animate(1, Motion::easeOut(duration), now);
}


// A 200 by 100 image in a 40 point square is drawn 80 by 40; the caller's clip cuts the 20 points
// over at each side.
void drawArtworkContent(QPainter& p, const QRectF& r, const std::optional<QImage>& art, double symbolPoints) {
  if (art) {
    // Scaled to fill the square, cut to its centre.
    const QSizeF scaled = QSizeF(art->size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(r.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), *art);
  } else {
    SymbolIcons::drawCentred(p, u"music.note", r.center(), symbolPoints, placeholderColor);
  }
}
}  // namespace

void NowPlayingTransitions::follow(const NowPlaying& player, double now) {
  const std::optional<QImage>& art = player.artwork();
  const bool playing = player.isPlaying();
  // Only presence is compared, so one artwork replacing another appears without a fade. The first
  // call has nothing to compare with and starts no transition. The old image must be kept before
  // artwork_ is overwritten below.
  if (followed_ && art.has_value() != artwork_.has_value()) {
    previousArtwork_ = artwork_;
    restart(artworkFade_, artworkDuration, now);
  }
  if (followed_ && playing != playing_) restart(symbolFade_, symbolDuration, now);
  artwork_ = art;
  playing_ = playing;
  followed_ = true;
}

bool NowPlayingTransitions::running(double now) const {
  return !artworkFade_.isSettled(now) || !symbolFade_.isSettled(now);
}

void NowPlayingTransitions::paintArtwork(QPainter& p, const QRectF& r, double radius, double symbolPoints,
                                         double now) const {
  const double t = std::clamp(artworkProgress(now), 0.0, 1.0);
  const auto draw = [&](QPainter& layer) {
    const QPainterPath shape = PageStyle::continuousRect(r, radius);
    layer.save();
    layer.setClipPath(shape);
    layer.fillPath(shape, PageStyle::white(0.06));
    const double base = layer.opacity();
    if (t < 1) {
      layer.setOpacity(base * (1 - t));
      drawArtworkContent(layer, r, previousArtwork_, symbolPoints);
    }
    layer.setOpacity(base * t);
    drawArtworkContent(layer, r, artwork_, symbolPoints);
    layer.restore();
  };
  if (t < 1) {
    draw(p);
    return;
  }
  // Settled, the square shows one picture (a track's artwork or the
  // placeholder) for as long as the track plays.
  static PaintCache settled(4);
  // The cache is shared by all users of this class, so size settings join the image's own key; 0
  // marks the placeholder.
  const QString key = QStringLiteral("%1 %2 %3").arg(artwork_ ? artwork_->cacheKey() : 0).arg(radius).arg(symbolPoints);
  settled.paint(p, r, key, draw);
}

void NowPlayingTransitions::paintPlayPause(QPainter& p, QPointF centre, double points, const QColor& color,
                                           double now) const {
  const double t = std::clamp(symbolProgress(now), 0.0, 1.0);
  const auto draw = [&](QStringView name, double share) {
    if (share <= 0) return;
    // A share of 0.5 draws at 0.75 of full size, and a share of 1 at full size.
    const double scale = symbolLeastScale + (1 - symbolLeastScale) * share;
    p.save();
    p.setOpacity(p.opacity() * share);
    p.translate(centre);
    p.scale(scale, scale);
    SymbolIcons::drawCentred(p, name, QPointF(0, 0), points, color);
    p.restore();
  };
  const QStringView shown = playing_ ? u"pause.fill" : u"play.fill";
  const QStringView before = playing_ ? u"play.fill" : u"pause.fill";
  draw(before, 1 - t);
  draw(shown, t);
}
