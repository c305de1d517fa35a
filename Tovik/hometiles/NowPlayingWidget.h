#pragma once
// The now-playing tile: artwork, title, artist, the player with the
// equaliser and previous, play/pause and next; without a track a caption,
// "Nothing playing" and a pill that opens the desktop's music player.

#include <functional>

#include "MarqueeText.h"
#include "NowPlayingTransitions.h"
#include "TileContent.h"
#include "TileStyle.h"

class NowPlaying;

class NowPlayingWidget : public TileContent {
 public:
  static inline const QString caption = QStringLiteral("Now playing");
  static inline const QString nothingPlaying = QStringLiteral("Nothing playing");
  static inline const QString openMusic = QStringLiteral("Open Music");
  // The transport controls carry the names of the now-playing page's.

  static constexpr double spacing = 10;
  static constexpr double transportSide = 26;
  static constexpr double playSide = 30;

  NowPlayingWidget(NowPlaying& player, std::function<void()> openMusicApp);

  // The artwork's side in a content area of that size.
  static double artworkSide(QSizeF content);

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const override;
  std::optional<QDateTime> nextChange(const QDateTime& now) const override;
  QRectF changeRect(const QRectF& rect, const QDateTime& now) const override;
  bool hover(const QRectF& rect, std::optional<QPointF> at, const QDateTime& now) override;
  void setActive(bool active) override { title_.setActive(active); }
  // The title's box, and whether a side button shows its hover.
  QRectF titleRect(const QRectF& rect) const;
  bool isHovered(QStringView icon) const { return hoveredButton_ == icon; }

 private:
  void paintTrack(QPainter& p, const QRectF& rect, double t) const;
  void paintEmpty(QPainter& p, const QRectF& rect) const;
  QRectF artworkRect(const QRectF& rect) const;
  QRectF equaliserRect(const QRectF& rect) const;
  QRectF playRect(const QRectF& rect) const;
  QRectF previousRect(const QRectF& rect) const;
  QRectF nextRect(const QRectF& rect) const;
  QRectF pillRect(const QRectF& rect) const;
  TileStyle::Pill pill() const;

  NowPlaying& player_;
  std::function<void()> openMusicApp_;
  // Followed as they are drawn; the tile is drawn through a const interface.
  mutable NowPlayingTransitions transitions_;
  mutable MarqueeText title_;
  QString hoveredButton_;  // the side button's symbol under the pointer
};
