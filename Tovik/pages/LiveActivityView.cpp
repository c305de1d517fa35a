/*
 * Shows one activity at a time and cross-fades when it changes. Each paint first picks a kind from
 * the inputs, then follow compares it with the content on display; a change moves the current
 * content and its label to the previous slot and starts the swap spring, and both are drawn as
 * layers. The redraw queries read the state the last paint left, so they speak of the content last
 * drawn. Two clocks run side by side: the monotonic one drives motion and steps, the wall clock
 * places the meeting.
 */
#include "LiveActivityView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "AppState.h"
#include "CalendarStore.h"
#include "EqualizerBars.h"
#include "NowPlaying.h"
#include "ShelfStore.h"
#include "SymbolIcons.h"

namespace {

constexpr Motion swapMotion = Motion::spring(0.3, 0.8);
constexpr Motion levelSwapMotion = Motion::spring(0.25, 0.8);
constexpr double textPoints = 11;
constexpr double smallSymbolPoints = 9.5;
constexpr double equalizerHeight = 11;
const QColor countdownColor(0xF7, 0xB3, 0x2B);
const QColor shelfColor(255, 255, 255, 191);  // 0.75

QFont labelFont(double points) {
  QFont f;
  f.setPixelSize(int(std::lround(points)));
  f.setWeight(QFont::DemiBold);
  return f;
}

// Level and banner hang from the trailing edge, the rest from the centre.
bool trailing(LiveActivityView::Kind kind) {
  return kind == LiveActivityView::Kind::level || kind == LiveActivityView::Kind::banner;
}

// For every kind but the banner, an equal kind is enough: a changed shelf count or meeting start
// updates in place, without a swap.
bool sameContent(const LiveActivityView::Inputs& a, const LiveActivityView::Inputs& b, LiveActivityView::Kind kind) {
  // A new banner replaces the old one even with the same words.
  return kind != LiveActivityView::Kind::banner || (a.banner && b.banner && a.banner->id == b.banner->id);
}

}  // namespace

// The order of the tests is the priority: the first match wins, so a level hides a banner and a
// banner hides a countdown.
LiveActivityView::Kind LiveActivityView::choose(const Inputs& in, const QDateTime& now) {
  if (in.hud) return Kind::level;
  if (in.banner) return Kind::banner;
  if (in.meetingStart) {
    const double ahead = double(now.msecsTo(*in.meetingStart)) / 1000;
    // A start 8 minutes ahead gives 480, below 600; 4 minutes after the start ahead is -240, and
    // 240 is below 300, so both show the countdown. At 6 minutes past, 360 fails and the choice
    // falls through to the music or the shelf.
    if (ahead < countdownAhead && -ahead < countdownBehind) return Kind::countdown;
  }
  if (in.playing) return Kind::equalizer;
  if (in.shelfCount > 0) return Kind::shelf;
  return Kind::none;
}

QString LiveActivityView::countdownText(double s) {
  // Written as a negation so that NaN also reads "now". Otherwise 61 seconds give "2m", and 60
  // down to just above 0 give "1m".
  if (!(s > 0)) return QStringLiteral("now");
  return QString::number(static_cast<long long>(std::ceil(s / 60))) + QLatin1Char('m');
}

LiveActivityView::Inputs LiveActivityView::current(const AppState& state) {
  Inputs in;
  in.hud = state.hud();
  in.banner = state.banner();
  if (const auto& meeting = CalendarStore::shared().next()) in.meetingStart = meeting->start;
  in.playing = NowPlaying::shared().isPlaying();
  in.shelfCount = int(ShelfStore::shared().files().size());
  return in;
}

void LiveActivityView::follow(Kind kind, const Inputs& in, double now, const QDateTime& wallNow) {
  const bool same = kind == current_.kind && sameContent(in, current_.inputs, kind);
  if (in.hud) {
    // A level that was not on display starts afresh from its notice; while one is up, only a
    // differing notice is passed on, so repainting with the same notice does not start it again.
    if (!levelShown_) level_.reset(*in.hud);
    else if (in.hud != level_.hud()) level_.show(*in.hud, now);
  }
  levelShown_ = in.hud.has_value();
  // Keeps built and builtAt, so the step grid runs on undisturbed; only the inputs are refreshed,
  // such as a shelf count going from 2 to 3.
  if (same) {
    current_.inputs = in;
    return;
  }
  const bool levelChanged = (kind == Kind::level) != (current_.kind == Kind::level);
  previous_ = current_;
  // The outgoing text keeps its finished layout by moving along with its content. The label
  // swapped in still holds older text until the next drawing calls set on it.
  std::swap(label_, previousLabel_);
  current_ = {kind, in, wallNow, now};
  // Starts again from 0 even if the last swap was still under way; the content that was fading out
  // then is dropped at once.
  swap_.set(0);
  swap_.animate(1, levelChanged ? levelSwapMotion : swapMotion, now);
}

void LiveActivityView::paint(QPainter& p, const QRectF& frame, const Inputs& in, double now,
                             const QDateTime& wallNow) {
  // Must come before the swap value is read: it may have just restarted the swap, and the layers
  // need the new current and previous content.
  follow(choose(in, wallNow), in, now, wallNow);
  const double t = swap_.value(now);
  // The outgoing content shrinks away as the new one grows in.
  auto layer = [&](const Shown& shown, double shownPart, Label& label) {
    const double visible = std::clamp(shownPart, 0.0, 1.0);
    if (shown.kind == Kind::none || visible <= 0.001) return;
    // The spring may pass 1, so the opacity is clamped while the scale follows the overshoot a
    // little: halfway it is 0.9, and at most 0.8 + 0.2 * 1.05 = 1.01.
    const double scale = 0.8 + 0.2 * std::min(shownPart, 1.05);
    const QPointF anchor = trailing(shown.kind) ? QPointF(frame.right(), frame.center().y()) : frame.center();
    p.save();
    p.setOpacity(p.opacity() * visible);
    // Moves the origin to the anchor and back around the scaling, so the anchor stays put and the
    // content shrinks towards it.
    p.translate(anchor);
    p.scale(scale, scale);
    p.translate(-anchor);
    paintShown(p, frame, shown, now, label);
    p.restore();
  };
  // The outgoing layer goes first, so the incoming one lies on top; once the swap has arrived it
  // is skipped.
  if (t < 1) layer(previous_, 1 - t, previousLabel_);
  layer(current_, t, label_);
}

void LiveActivityView::paintShown(QPainter& p, const QRectF& frame, const Shown& shown, double now, Label& label) {
  switch (shown.kind) {
    case Kind::none: return;
    case Kind::level: return paintLevel(p, frame, now);
    // The banner is present here because choose returns this kind only when it is set, and each
    // Shown holds its own inputs, also while it fades out.
    case Kind::banner: return paintBanner(p, frame, *shown.inputs.banner, label);
    case Kind::countdown: return paintCountdown(p, frame, shown, now, label);
    case Kind::equalizer: {
      // The bars of the step, whenever they are drawn within it.
      const QRectF bars = equalizerRect(frame);
      EqualizerBars::paint(p, bars.bottomLeft(), bars.height(), true, stepStart(shown, EqualizerBars::frameInterval, now));
      return;
    }
    case Kind::shelf: return paintShelf(p, frame, shown.inputs.shelfCount, label);
  }
}

void LiveActivityView::paintLevel(QPainter& p, const QRectF& frame, double now) {
  if (!levelShown_) return;  // the outgoing level keeps no notice to draw
  const QSizeF size = level_.size(levelBarWidth);
  level_.paint(p, QPointF(frame.right() - size.width(), frame.center().y() - size.height() / 2), levelBarWidth,
               now);
}

void LiveActivityView::paintBanner(QPainter& p, const QRectF& frame, const NotchBanner& banner, Label& label) {
  const double box = SymbolIcons::boxForPointSize(textPoints);
  // The text gets the width that the icon and the gap of 5 leave, and is shortened to it.
  label.set(banner.text, textPoints, std::max(0.0, frame.width() - box - 5));
  paintSymbolAndText(p, frame, banner.icon, textPoints, 5, label, QColor(banner.tintHex), true);
}

void LiveActivityView::paintCountdown(QPainter& p, const QRectF& frame, const Shown& shown, double now,
                                      Label& label) {
  // The timeline's date: the last 15-second step since the content came.
  const double step = stepStart(shown, countdownStep, now);
  // Carries the step over to the wall clock: with builtAt 100 and now 137 the step is 130, so the
  // date is built plus 30 seconds. A redraw between steps thus shows the same minutes.
  const QDateTime date = shown.built.addMSecs(qint64(std::llround((step - shown.builtAt) * 1000)));
  const double ahead = double(date.msecsTo(*shown.inputs.meetingStart)) / 1000;
  label.set(countdownText(ahead), textPoints, -1);
  paintSymbolAndText(p, frame, QStringLiteral("calendar"), smallSymbolPoints, 3, label, countdownColor, false);
}

void LiveActivityView::paintShelf(QPainter& p, const QRectF& frame, int count, Label& label) {
  label.set(QString::number(count), textPoints, -1);
  paintSymbolAndText(p, frame, QStringLiteral("tray.full.fill"), smallSymbolPoints, 3, label, shelfColor, false);
}

void LiveActivityView::paintSymbolAndText(QPainter& p, const QRectF& frame, const QString& symbol,
                                          double symbolPoints, double spacing, Label& label, const QColor& color,
                                          bool alignTrailing) {
  const double box = SymbolIcons::boxForPointSize(symbolPoints);
  const double width = box + spacing + label.size.width();
  const double left = alignTrailing ? frame.right() - width : frame.center().x() - width / 2;
  const double mid = frame.center().y();
  SymbolIcons::named(symbol).draw(p, QRectF(left, mid - box / 2, box, box), color);
  p.setPen(color);
  // The same font the label was prepared with; a different one would make Qt lay the static text
  // out again.
  p.setFont(labelFont(label.points));
  p.drawStaticText(QPointF(left + box + spacing, mid - label.size.height() / 2), label.layout);
}

void LiveActivityView::Label::set(const QString& newText, double newPoints, double newMaxWidth) {
  // Compares the full text, not the shortened one, so repeated paints with equal arguments reuse
  // the layout. A negative maxWidth means no limit.
  if (newText == text && newPoints == points && newMaxWidth == maxWidth) return;
  text = newText;
  points = newPoints;
  maxWidth = newMaxWidth;
  const QFont font = labelFont(points);
  const QFontMetricsF metrics(font);
  const QString shown = maxWidth < 0 ? text : metrics.elidedText(text, Qt::ElideRight, maxWidth);
  layout.setTextFormat(Qt::PlainText);
  layout.setText(shown);
  layout.prepare(QTransform(), font);
  size = QSizeF(metrics.horizontalAdvance(shown), metrics.height());
}

QRectF LiveActivityView::equalizerRect(const QRectF& frame) {
  return {frame.center().x() - EqualizerBars::width / 2, frame.center().y() - equalizerHeight / 2,
          EqualizerBars::width, equalizerHeight};
}

QRectF LiveActivityView::redrawRect(const QRectF& frame, double now) const {
  // The small area is enough only when nothing moves: during a swap the scaled layers and the
  // outgoing content reach beyond the bars.
  if (current_.kind == Kind::equalizer && !isAnimating(now)) return equalizerRect(frame);
  return frame;
}

bool LiveActivityView::isAnimating(double now) const {
  return !swap_.isSettled(now) || (levelShown_ && level_.isAnimating(now));
}

// Steps on a grid from the moment the content came: when the content is
// drawn decides nothing. A timer a little early still lands in its step.
double LiveActivityView::stepStart(const Shown& shown, double interval, double now) {
  constexpr double early = 0.001;
  // With builtAt 0 and an interval of 15, a now of 14.9995 becomes 15.0005 and lands in the step
  // at 15, not in the one at 0. The max keeps a now before builtAt in the first step.
  return shown.builtAt + std::floor(std::max(0.0, now - shown.builtAt + early) / interval) * interval;
}

std::optional<double> LiveActivityView::stepInterval(Kind kind) {
  if (kind == Kind::equalizer) return EqualizerBars::frameInterval;
  if (kind == Kind::countdown) return countdownStep;
  return std::nullopt;
}

std::optional<double> LiveActivityView::stepAt(double now) const {
  const auto interval = stepInterval(current_.kind);
  if (!interval) return std::nullopt;
  return stepStart(current_, *interval, now);
}

std::optional<double> LiveActivityView::nextRedraw(double now, const QDateTime& wallNow) const {
  // The end of the current step: a countdown built at 100 and asked at 137 answers 145.
  if (const auto interval = stepInterval(current_.kind)) return stepStart(current_, *interval, now) + *interval;
  // A meeting further away takes its place once its window opens.
  if (current_.kind != Kind::level && current_.kind != Kind::banner && current_.inputs.meetingStart) {
    // Measured on the wall clock, then added to the monotonic now: a start 900 seconds ahead opens
    // its window in 300. Level and banner are left out because they outrank the countdown, so its
    // opening would change nothing on display.
    const double opensIn = double(wallNow.msecsTo(*current_.inputs.meetingStart)) / 1000 - countdownAhead;
    if (opensIn > 0) return now + opensIn;
  }
  return std::nullopt;
}
