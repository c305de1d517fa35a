#pragma once
// The two animated changes the now-playing page and tile share: the artwork
// cross-fades with its placeholder when artwork comes or goes, and the
// play/pause symbol is replaced by shrinking the old one away while the new
// one grows in. Both run on the caller's clock, so a frame drawn at a given
// moment looks the same whoever draws it; a change is noticed at the first
// frame that shows it.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "IslandMotion.h"

class NowPlaying;
class QPainter;

class NowPlayingTransitions {
 public:
  static constexpr double artworkDuration = 0.25;  // seconds, eased out
  static constexpr double symbolDuration = 0.25;   // seconds, eased out
  static constexpr double symbolLeastScale = 0.5;  // where the swapped symbols meet

  // Takes what the player shows at `now`; starts a transition where the
  // artwork's presence or the playing state changed since the last call.
  void follow(const NowPlaying& player, double now);
  // A transition is still under way: draw again soon.
  bool running(double now) const;

  // 0 at a change, 1 once settled.
  double artworkProgress(double now) const { return artworkFade_.value(now); }
  double symbolProgress(double now) const { return symbolFade_.value(now); }

  // The faint rounded square with the artwork scaled to fill it, or the note
  // symbol at `symbolPoints`; while changing, the outgoing one fades out over
  // the incoming one.
  void paintArtwork(QPainter& p, const QRectF& rect, double radius, double symbolPoints, double now) const;
  // "pause.fill" while playing, else "play.fill", centred on `centre`.
  void paintPlayPause(QPainter& p, QPointF centre, double points, const QColor& color, double now) const;

 private:
  std::optional<QImage> artwork_, previousArtwork_;
  bool playing_ = false, followed_ = false;
  AnimatedValue artworkFade_{1}, symbolFade_{1};
};
