/*
 * Keeps the resting island's team strip in step with the snapshot and draws it. Snapshot changes,
 * reduce-motion changes and an expiry timer all lead to refresh(), which rebuilds the notices,
 * workers, badge and robots, then plans frames and the next expiry, and tells the owner last.
 * paint() only reads that state, apart from stepping the robots and filling its image and text
 * caches. Frames are requested only while the strip is shown and a visible robot moves.
 */
#include "CodexCompactWorkers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "CodexAttentionPolicy.h"
#include "CodexClock.h"
#include "CodexTeam.h"
#include "QtScheduler.h"
#include "RasterFills.h"
#include "ReduceMotion.h"

namespace {

constexpr double moreWidth = 10;
// Below this scale the text is no longer shrunk and may run wider than its box.
constexpr double moreMinimumScale = 0.6;
const QColor moreColor(255, 255, 255, 217);  // 0.85

QFont moreFont() {
  QFont f;
  f.setPixelSize(8);
  f.setWeight(QFont::DemiBold);
  return f;
}

}  // namespace

// Without a team the snapshot stays null, and refresh() then works from an empty one. The lambda
// holds the clock by value, so the clock stays usable for as long as the function exists.
CodexCompactWorkers::Services CodexCompactWorkers::Services::standard(const CodexTeam* team) {
  Services s;
  s.snapshot = team ? team->snapshot : nullptr;
  s.now = [clock = CodexClock::system()] { return clock->now(); };
  s.scheduler = &QtScheduler::shared();
  s.clock = &CodexFrameClock::shared();
  s.reduceMotion = &ReduceMotion::shared().enabled();
  return s;
}

CodexCompactWorkers::CodexCompactWorkers(Services services) : services_(std::move(services)) {
  if (services_.snapshot)
    snapshotChanges_ = services_.snapshot->subscribeToChanges([this](const CodexSnapshot&) { refresh(); });
  if (services_.reduceMotion)
    reduceMotionChanges_ = services_.reduceMotion->subscribeToChanges([this](const bool&) { refresh(); });
  // Fills in the first state, since the subscriptions report changes. onChanged cannot be set yet,
  // so the owner reads this state itself after construction.
  refresh();
}

// The timer's callback holds a raw this, so it must not outlive the object.
CodexCompactWorkers::~CodexCompactWorkers() { expiry_.cancel(); }

void CodexCompactWorkers::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  planFrames();
}

// Rebuilds everything the strip shows from the current snapshot and time. The order matters: the
// badge's size depends on whether there are workers, and planFrames() asks the new workers whether
// they move.
void CodexCompactWorkers::refresh() {
  static const CodexSnapshot none;
  const CodexSnapshot& snapshot = services_.snapshot ? (*services_.snapshot)() : none;
  const CodexDate now = services_.now ? services_.now() : CodexDate{};
  // Every waiting decision counts at once here, without the banner's grace.
  pending_ = CodexAttentionPolicy::pending(snapshot, now, 0);
  workers_ = CodexCompactStrip::workers(snapshot.compactWorkers());
  badge_ = CodexCompactStrip::badge(pending_, workers_.has_value());

  // A robot keeps its engine while its worker stays in the row.
  std::map<std::string, std::unique_ptr<CodexWorkerCharacter>> kept;
  // Leaves one robot for each shown worker id, which the at() lookups in paintRobots() rely on.
  // Robots whose worker has left the row are destroyed when the map is replaced.
  if (workers_)
    for (const CodexWorker& worker : workers_->shown) {
      auto found = robots_.find(worker.id);
      kept[worker.id] = found != robots_.end() ? std::move(found->second)
                                               : std::make_unique<CodexWorkerCharacter>(services_.engine);
    }
  robots_ = std::move(kept);
  // The cached picture may show old workers or phases, so the next still paint has to draw it
  // again.
  stillValid_ = false;
  planFrames();
  planExpiry(snapshot, now);
  // Comes last so that a listener reading workers(), badge() or tap() finds them all up to date.
  if (onChanged) onChanged();
}

// Only shown workers count: one hidden behind "+N" does not keep the frame clock running.
bool CodexCompactWorkers::animating() const {
  if (!workers_) return false;
  const bool reduce = services_.reduceMotion && (*services_.reduceMotion)();
  return std::ranges::any_of(workers_->shown,
                             [&](const CodexWorker& w) { return CodexWorkerCharacter::animating(w, true, reduce); });
}

// Brings the frame subscription in line with what is wanted now. An active one is left alone, so
// repeated refreshes do not subscribe again.
void CodexCompactWorkers::planFrames() {
  const bool wanted = shown_ && services_.clock && animating();
  if (!wanted) frames_.cancel();
  else if (!frames_.isActive())
    frames_ = services_.clock->request([this] {
      if (onFrame) onFrame();
    });
}

// A permission review stops waiting when its window ends, without any new
// snapshot: the strip looks again then.
void CodexCompactWorkers::planExpiry(const CodexSnapshot& snapshot, CodexDate now) {
  expiry_.cancel();
  if (!services_.scheduler) return;
  std::optional<double> soonest;
  for (const CodexMainReview& review : snapshot.mainReviews) {
    const double left = CodexAttentionPolicy::reviewWindow - (now - review.createdAt);
    // Reviews whose window is over are skipped, as they would otherwise set off one refresh after
    // another. With 8 and 3 left, the timer is set for 3, and the refresh it causes plans the
    // next.
    if (left > 0 && (!soonest || left < *soonest)) soonest = left;
  }
  // The extra 0.05 puts the refresh just past the end of the window; a slightly early one would
  // still find the review waiting.
  if (soonest) expiry_ = services_.scheduler->after(*soonest + 0.05, [this] { refresh(); });
}

QRectF CodexCompactWorkers::stripFrame(const QRectF& wing) {
  return {wing.center().x() - width / 2, wing.center().y() - height / 2, width, height};
}

// In a 100 by 40 wing at the origin the strip is at (33, 4). Beside robots the 13-point badge is
// at (54, 4); alone, at 20 points, it is at (40, 10).
QRectF CodexCompactWorkers::badgeFrame(const QRectF& wing) const {
  if (!badge_) return {};
  const QRectF strip = stripFrame(wing);
  const double d = badge_->diameter;
  // Beside robots it sits in the top trailing corner, alone in the middle.
  if (workers_) return {strip.right() - d, strip.top(), d, d};
  return {strip.center().x() - d / 2, strip.center().y() - d / 2, d, d};
}

void CodexCompactWorkers::paint(QPainter& p, const QRectF& wing, double opacity,
                                const std::function<void(QPainter&, const QRectF&)>& liveActivity) {
  if (opacity <= 0 || wing.width() <= 0) return;
  p.save();
  // Multiplies into the painter's opacity instead of replacing it, so a fade already set by the
  // caller still applies.
  p.setOpacity(p.opacity() * opacity);
  if (!showsTeam()) {
    if (liveActivity) liveActivity(p, wing);
  } else if (workers_) {
    paintRobots(p, stripFrame(wing));
  }
  p.restore();
}

// Draws the robots and any "+N" as one row centred on the strip. Needs workers_ to be set, which
// paint() checks. One moving robot sends the whole row down the moving path; otherwise a cached
// image is used.
void CodexCompactWorkers::paintRobots(QPainter& p, const QRectF& strip) {
  const CodexCompactStrip::Workers& w = *workers_;
  // There is one gap fewer than robots: a pair takes 2 * 20 + 1 * -6 = 34 points.
  const double robots = w.shown.size() * w.robotWidth + (w.shown.size() - 1) * w.spacing;
  const double rowWidth = robots + (w.more > 0 ? moreWidth : 0);
  const QRectF row(strip.center().x() - rowWidth / 2, strip.top(), rowWidth, strip.height());
  const bool moving = animating();
  // Stepped here; drawn together, straight onto one layer.
  auto draw = [&](QPainter& painter, QPointF origin) {
    double x = origin.x();
    for (const CodexWorker& worker : w.shown) {
      robots_.at(worker.id)->draw(painter, QRectF(x, origin.y(), w.robotWidth, height));
      x += w.robotWidth + w.spacing;
    }
  };
  if (moving) {
    for (const CodexWorker& worker : w.shown) robots_.at(worker.id)->frame(worker, true);
    // The row's many small fills in one hand-off to the fill thread, not
    // one a robot.
    RasterFills::paintAsLayer(p, QRectF(row.topLeft(), QSizeF(robots, height)), 1, moving_,
                              [&](QPainter& layer) { draw(layer, row.topLeft()); });
  } else {
    // Still robots are drawn once and blitted afterwards.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(robots, height) * dpr).toSize();
    // The image is kept in device pixels, so moving to a screen with another scale redraws it: a
    // pair is 34 by 32 pixels at scale 1 and 68 by 64 at scale 2.
    if (!stillValid_ || still_.size() != pixels || still_.devicePixelRatio() != dpr) {
      for (const CodexWorker& worker : w.shown) robots_.at(worker.id)->frame(worker, false);
      still_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      still_.setDevicePixelRatio(dpr);
      still_.fill(Qt::transparent);
      QPainter layer(&still_);
      layer.setRenderHint(QPainter::Antialiasing);
      // The image has its own origin, so the robots start at (0, 0) here and the row's position is
      // applied when it is blitted.
      draw(layer, QPointF(0, 0));
      stillValid_ = true;
    }
    p.drawImage(row.topLeft(), still_);
  }
  if (w.more > 0) paintMore(p, QRectF(row.left() + robots, row.top(), moreWidth, row.height()));
}

void CodexCompactWorkers::paintMore(QPainter& p, const QRectF& box) {
  const QString text = QStringLiteral("+%1").arg(workers_->more);
  // Measuring and laying out the text is done only when the number changes. moreText_ starts
  // empty, so the first paint always gets here.
  if (text != moreText_) {
    moreText_ = text;
    more_.setTextFormat(Qt::PlainText);
    more_.setText(text);
    more_.prepare(QTransform(), moreFont());
    // Too wide for its 10 points, it shrinks down to 60 %.
    const double natural = QFontMetricsF(moreFont()).horizontalAdvance(text);
    // A text 12.5 points wide gets the scale 10 / 12.5 = 0.8; one 20 wide would need 0.5 and stops
    // at 0.6.
    moreScale_ = natural > moreWidth ? std::max(moreMinimumScale, moreWidth / natural) : 1;
  }
  const QSizeF size = more_.size() * moreScale_;
  p.save();
  // Moved before scaling, so the offset is in unscaled points and the shrunken text, whose size is
  // already scaled above, is centred in the box.
  p.translate(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2);
  p.scale(moreScale_, moreScale_);
  p.setFont(moreFont());
  p.setPen(moreColor);
  p.drawStaticText(QPointF(0, 0), more_);
  p.restore();
}
