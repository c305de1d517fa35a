#include "IslandDragGhost.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "AppState.h"
#include "BotCanvasView.h"
#include "IslandMascotInputs.h"
#include "BotEmote.h"
#include "IslandMotion.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "OverlayWindowHints.h"
#include "SoundEngine.h"
#include "WindowShape.h"

// The ghost's window: the mascot popping out from 35 % to full size, the
// window fading in over 0.18 s. Each frame is drawn into a picture first:
// where a compositing manager runs, the window is transparent and its
// opacity fades; where none runs, the window is cut to the picture's shape
// (as the island's window is), and the fade dissolves that shape in.
class GhostBotView : public QWidget {
 public:
  GhostBotView(Scheduler& scheduler, double canvasSize, std::function<BotHostInputs()> inputs)
      : scheduler_(scheduler), canvasSize_(canvasSize), inputs_(std::move(inputs)), shape_(*this) {
    OverlayWindowHints::apply(this);
    OverlayWindowHints::setTransparentForInput(this, true);
    const double now = scheduler_.now();
    scale_.set(0.35);
    scale_.animate(1, Motion::spring(0.28, 0.55), now);
    alpha_.animate(1, Motion::easeOut(0.18), now);
    setWindowOpacity(shape_.cuts() ? 1 : 0);
    frames_ = scheduler_.every(1.0 / 60, [this] { animate(); });
  }
  ~GhostBotView() override { frames_.cancel(); }

  double scale(double now) const { return scale_.value(now); }

 protected:
  void showEvent(QShowEvent* event) override {
    shape_.shown();
    QWidget::showEvent(event);
    animate();
  }
  void resizeEvent(QResizeEvent*) override { animate(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), shape_.cuts() ? opaque_ : picture_);
  }

 private:
  void animate() {
    const double now = scheduler_.now();
    drawPicture(now);
    if (shape_.cuts()) {
      // An empty shape would leave the window whole: a pixel outside it
      // stands in for nothing shown.
      const QRegion shape = IslandDragGhost::shapeOf(picture_, alpha_.value(now));
      shape_.setDevicePixels(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
      opaque_ = IslandDragGhost::opaqueColours(picture_);
    } else {
      setWindowOpacity(alpha_.value(now));
    }
    update();  // the mascot moves for as long as the ghost shows
  }

  void drawPicture(double now) {
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (picture_.size() != pixels) {
      picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      picture_.setDevicePixelRatio(dpr);
    }
    picture_.fill(Qt::transparent);
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scale_.value(now);
    // The canvas keeps its size; the window may be smaller while it lands.
    const double k = std::min(width(), height()) / canvasSize_;
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s * k, s * k);
    p.translate(-canvasSize_ / 2, -canvasSize_ / 2);
    bot_.frame(inputs_());
    bot_.paint(p, QRectF(0, 0, canvasSize_, canvasSize_), 1);
  }

  Scheduler& scheduler_;
  double canvasSize_;
  std::function<BotHostInputs()> inputs_;
  BotCanvasView bot_{0};
  AnimatedValue scale_;
  AnimatedValue alpha_;
  ScheduledWork frames_;
  WindowShape shape_;
  QImage picture_;
  QImage opaque_;  // what the cut window shows: no pixel blends with what lies below
};

namespace {

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

QRectF screenOf(QPointF p) {
  const QScreen* screen = QGuiApplication::screenAt(p.toPoint());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? QRectF(screen->geometry()) : QRectF();
}

}  // namespace

IslandDragGhost::IslandDragGhost(AppState& state, Scheduler& scheduler, NotificationCenter& notifications,
                                 std::function<QPointF()> home)
    : screenBounds(screenOf), state_(state), scheduler_(scheduler), notifications_(notifications), home_(std::move(home)) {
  trail_.reserve(64);
}

IslandDragGhost::~IslandDragGhost() {
  flight_.cancel();
  window_.reset();
}

void IslandDragGhost::show(QPointF pointer) {
  if (flight_.isPending()) {
    flight_.cancel();
    hide();
  }
  if (window_) return;
  window_ = std::make_unique<GhostBotView>(scheduler_, side, [this] {
    return IslandMascotInputs::gather(state_, IslandMascotSources::shared());
  });
  window_->setGeometry(QRectF(pointer - QPointF(side / 2, side / 2), QSizeF(side, side)).toRect());
  window_->show();
  window_->raise();
  trail_.clear();
  state_.isDraggingBot.set(true);
}

void IslandDragGhost::follow(QPointF pointer) {
  if (!window_) return;
  const QPointF origin = pointer - QPointF(side / 2, side / 2);
  window_->move(origin.toPoint());
  const double now = scheduler_.now();
  trail_.emplace_back(origin, now);
  const auto old = std::find_if(trail_.begin(), trail_.end(), [now](const auto& e) { return now - e.second <= trailSpan; });
  trail_.erase(trail_.begin(), old);
}

void IslandDragGhost::tossHome() {
  if (!window_) return;
  flight_.cancel();
  QPointF v(0, 0);
  if (trail_.size() >= 2 && trail_.back().second > trail_.front().second) {
    v = (trail_.back().first - trail_.front().first) / (trail_.back().second - trail_.front().second);
    const double speed = length(v);
    if (speed > maxThrowSpeed) v *= maxThrowSpeed / speed;
  }
  trail_.clear();
  velocity_ = throwVelocity_ = v;
  pos_ = frame().center();
  bounds_ = screenBounds ? screenBounds(pos_) : QRectF();
  start_ = lastTick_ = scheduler_.now();
  SoundEngine::shared().play(QStringLiteral("new-pop"));
  flight_ = scheduler_.every(1.0 / 60, [this] { tick(); });
}

void IslandDragGhost::tick() {
  const double now = scheduler_.now();
  const double dt = std::min(1.0 / 30, now - lastTick_);
  lastTick_ = now;
  const QPointF home = home_();
  const double e = now - start_;
  if (e < freeFlight) {
    velocity_ *= std::pow(0.02, dt);  // friction: 2 % of the speed after a second
  } else {
    velocity_ += ((home - pos_) * 170 - velocity_ * 17) * dt;
  }
  pos_ += velocity_ * dt;
  // The ghost never leaves the screen.
  if (bounds_.width() > 0 && bounds_.height() > 0) {
    pos_.setX(std::clamp(pos_.x(), bounds_.left() + side / 2, bounds_.right() - side / 2));
    pos_.setY(std::clamp(pos_.y(), bounds_.top() + side / 2, bounds_.bottom() - side / 2));
  }
  const double d = length(pos_ - home);
  const double k = (e >= freeFlight && d < 160) ? std::max(d / 160, 0.35) : 1;
  place(pos_, k);
  if (e > longestFlight || (e > 0.4 && d < 6 && length(velocity_) < 60)) {
    flight_.cancel();
    hide();
    notifications_.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::surprised));
    SoundEngine::shared().play(QStringLiteral("new-gulp"));
  }
}

void IslandDragGhost::place(QPointF centre, double scale) {
  if (!window_) return;
  const double s = side * scale;
  window_->setGeometry(QRectF(centre - QPointF(s / 2, s / 2), QSizeF(s, s)).toRect());
}

void IslandDragGhost::hide() {
  if (window_) {
    window_->close();
    window_.reset();
  }
  state_.isDraggingBot.set(false);
}

QRectF IslandDragGhost::frame() const { return window_ ? QRectF(window_->geometry()) : QRectF(); }

QWidget* IslandDragGhost::window() const { return window_.get(); }

// A pixel at least half covered belongs to the shape: the edge is cut
// clean, without the dark, speckled rim that dithering its antialiased
// pixels (drawn premultiplied, so darkened) would leave. The fade dissolves
// the shape with a 4 × 4 ordered dither: a pixel shows once the fade passes
// its cell's threshold.
QRegion IslandDragGhost::shapeOf(const QImage& picture, double fade) {
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  QRegion shape;
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    int runStart = -1;
    for (int x = 0; x <= picture.width(); ++x) {
      bool inside = false;
      if (x < picture.width()) {
        const double coverage = qAlpha(row[x]) / 255.0;
        inside = coverage >= 0.5 && fade > (bayer[y & 3][x & 3] + 0.5) / 16;
      }
      if (inside && runStart < 0) runStart = x;
      if (!inside && runStart >= 0) {
        shape += QRect(runStart, y, x - runStart, 1);
        runStart = -1;
      }
    }
  }
  return shape;
}

// Every pixel at its own colour, at full strength: an antialiased edge pixel
// is drawn premultiplied, which without blending would show it darkened.
QImage IslandDragGhost::opaqueColours(const QImage& picture) {
  QImage colours = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < colours.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(colours.scanLine(y));
    for (int x = 0; x < colours.width(); ++x) row[x] |= 0xFF000000u;
  }
  colours.reinterpretAsFormat(QImage::Format_RGB32);
  return colours;
}
