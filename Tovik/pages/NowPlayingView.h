#pragma once
// The open island's now-playing page: the current track's artwork, title,
// artist and player, a progress row that can be clicked or dragged to seek,
// and previous, play/pause and next. Everything comes from NowPlaying and
// every action goes back through it; the page keeps only the drag.

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "CardBackground.h"
#include "IslandPage.h"
#include "MarqueeText.h"
#include "NowPlayingTransitions.h"
#include "Published.h"

class NowPlaying;

class NowPlayingView : public IslandPage {
 public:
  // Accessible names of the controls, which show only symbols.
  static inline const QString previousName = QStringLiteral("Previous track");
  static inline const QString playName = QStringLiteral("Play");
  static inline const QString pauseName = QStringLiteral("Pause");
  static inline const QString nextName = QStringLiteral("Next track");
  static inline const QString positionName = QStringLiteral("Position");

  static constexpr double leadingInset = 96;
  static constexpr double trailingInset = 18;
  static constexpr double artworkSide = 64;
  static constexpr double spacing = 14;
  static constexpr double transportSide = 30;
  static constexpr double playSide = 36;
  static constexpr double transportSpacing = 6;
  static constexpr double progressRedraw = 0.5;

  // `clock` is the island's clock, in seconds.
  NowPlayingView(NowPlaying& player, std::function<double()> clock);
  ~NowPlayingView() override;

  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool hover(std::optional<QPointF> at) override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void drag(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  void appeared(double now) override;
  void disappeared() override;
  void setActive(bool active) override;
  std::optional<double> nextRedraw(double now) const override;
  QRectF redrawRect(double now) const override;

  // What the progress row shows: the filled share, elapsed and remaining.
  struct Progress {
    double fraction = 0;
    double elapsed = 0;
    double remaining = 0;
    bool known = false;  // a position sample exists
  };
  Progress progress() const;

  // Frames in page coordinates.
  QRectF artworkRect() const;
  QRectF barRect() const;
  QRectF previousRect() const;
  QRectF playRect() const;
  QRectF nextRect() const;
  // The scrolling title's line.
  QRectF titleRect() const;

 private:
  void paintTexts(QPainter& p, double now);
  void paintProgress(QPainter& p) const;
  void paintTransport(QPainter& p, double now) const;
  void updateObserving();
  double textLeft() const;
  // The column of title, artist and progress, between artwork and buttons.
  QRectF columnRect() const;
  QString buttonAt(std::optional<QPointF> at) const;
  double dragFraction(QPointF at) const;

  NowPlaying& player_;
  std::function<double()> clock_;
  CardBackground card_;
  MarqueeText title_;
  NowPlayingTransitions transitions_;
  std::vector<Subscription> subscriptions_;
  std::optional<double> dragging_;
  std::optional<QPointF> hover_;
  QString pressedButton_;
  bool active_ = false, shown_ = false, observing_ = false;
};
