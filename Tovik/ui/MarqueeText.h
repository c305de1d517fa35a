#pragma once
// One line of text in a box of fixed width. Text that fits stands still at
// the left. Wider text scrolls left in a seamless loop (two copies 36 points
// apart, 28 points a second) after a 2-second pause at the start of every
// cycle, fading out at the edges; hovering stops it and brings it back to
// its start. Plain text only; measured once per text, not per frame.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <optional>

#include "IslandMotion.h"

class MarqueeText {
 public:
  static constexpr double gap = 36;        // points between the copies
  static constexpr double speed = 28;      // points per second
  static constexpr double pause = 2;       // seconds still at each cycle's start
  static constexpr double fade = 12;       // points of edge fade
  static constexpr double frameInterval = 1.0 / 30;

  // The cycle starts at `now` (seconds on the monotonic clock).
  MarqueeText(const QFont& font, const QColor& color, double now);

  // A different text restarts the cycle.
  void setText(const QString& text, double now);
  // False keeps the text at its start.
  void setActive(bool active) { active_ = active; }
  void setBoxWidth(double width) { boxWidth_ = width; }
  // Entering brings the text back to its start over 0.3 s; leaving restarts
  // the cycle with its pause.
  void setHover(bool hover, double now);
  // The pointer at `at` (none: elsewhere) hovers the text while it is in
  // the text's `box`; true when that changed.
  bool hoverIn(const QRectF& box, std::optional<QPointF> at, double now);

  double textWidth() const { return textWidth_; }
  double boxWidth() const { return boxWidth_; }
  bool overflows() const { return textWidth_ > boxWidth_ + 0.5 && boxWidth_ > 0; }
  bool scrolling() const { return overflows() && active_ && !hover_; }
  // Horizontal shift of the text, 0 or negative.
  double offset(double now) const;
  // Whether frames are needed at `now` (at most every `frameInterval`).
  bool needsFrames(double now) const { return scrolling() || !hoverReturn_.isSettled(now); }
  // The full text while it does not fit, else nothing.
  QString toolTip() const { return overflows() ? text_ : QString(); }
  // Fixed, from the 13-point system font, whatever font the text uses.
  static double height();

  // Draws into the box whose top-left corner is `topLeft`.
  void paint(QPainter& painter, QPointF topLeft, double now);

 private:
  const QBrush& fadeBrush(QPointF topLeft, bool left, bool right);
  void fadeEdges(QPainter& layer, QPointF topLeft, const QRectF& box, bool left);
  const QImage& lineFor(double ratio, double rowOffset, int rows, QPainter::RenderHints hints);
  const QImage& maskFor(const QTransform& toDevice, const QRect& whole, QPointF topLeft, const QRectF& box, bool left);

  QFont font_;
  QColor color_;
  QString text_;
  QStaticText label_;
  double textWidth_ = 0;
  double lineHeight_ = 0;
  double boxWidth_ = 0;
  double start_;
  bool hover_ = false;
  bool active_ = true;
  AnimatedValue hoverReturn_;

  // The edge fade, rebuilt only when the box or the fading edges change.
  QBrush brush_;
  QPointF brushOrigin_{-1e9, -1e9};
  double brushWidth_ = -1;
  bool brushLeft_ = false;
  bool brushRight_ = false;
  QImage layer_;  // where the fading text is drawn, kept for the next frame
  // On the device's own pixels: the text drawn once, and the edge fade.
  static constexpr int lineMargin = 8;  // pixels beside the text for its glyphs' overhang
  struct Line {
    double ratio, rowOffset;
    int rows, hints;
    bool matches(const Line& other) const;
  };
  struct {
    std::optional<Line> key;
    QImage image;
  } line_;
  struct Mask {
    double ratio;
    QPointF corner;  // the box's top-left within its first pixel
    QSize size;
    double boxWidth;
    bool left;
    bool operator==(const Mask&) const = default;
  };
  struct {
    std::optional<Mask> key;
    QImage image;
  } mask_;
};
