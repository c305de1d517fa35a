#include "RasterFills.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "DevicePixels.h"
#include "SmoothScale.h"

void RasterFills::fillOnFewThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  // The thread that paints the layers keeps its font and glyph caches.
  pool->setExpiryTimeout(-1);
}

QThreadPool& RasterFills::jobPool() {
  static QThreadPool* pool = new QThreadPool;  // lives as long as the process, as the global pool does
  return *pool;
}

namespace {

// Device pixels across below which a drawing (a mascot's body, a third of
// its canvas, under 16 pixels) has too few fills with enough spans to be
// split over the pool to be worth a layer: measured on the resting island's
// mascot, direct at one device pixel a point, a layer at two.
constexpr int smallestLayer = 48;

// From `drawnArea`'s coordinates onto `area`'s.
QTransform stretchOnto(const QRectF& drawnArea, const QRectF& area) {
  return QTransform::fromTranslate(-drawnArea.left(), -drawnArea.top()) *
         QTransform::fromScale(area.width() / drawnArea.width(), area.height() / drawnArea.height()) *
         QTransform::fromTranslate(area.left(), area.top());
}

// Drawn through a slight stretch, a drawing has a fifth more pixels to fill
// at most, and what it keeps per device scale (sprites, shading) is made
// anew a few times at most over the stretch.
bool isSlight(double factor) {
  return factor <= RasterFills::slightStretch && factor >= 1 / RasterFills::slightStretch;
}

}  // namespace

bool RasterFills::KeptLayer::Key::matches(const Key& other) const {
  // A hundred-thousandth of a device pixel apart is the same place: the
  // same move computed another way differs in its last bits.
  constexpr double same = 1e-5;
  const auto near = [](double a, double b) { return std::abs(a - b) < same; };
  const QTransform &a = onPixels, &b = other.onPixels;
  return look == other.look && size == other.size && pixelSize == other.pixelSize && hints == other.hints &&
         a.type() == b.type() && near(a.m11(), b.m11()) && near(a.m12(), b.m12()) && near(a.m21(), b.m21()) &&
         near(a.m22(), b.m22()) && near(a.dx(), b.dx()) && near(a.dy(), b.dy());
}

RasterFills::LayerJob::LayerJob(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity,
                                QImage& layer, std::function<void(QPainter&)> draw, SmoothScale::Filter filter)
    : drawnArea_(drawnArea), area_(area), opacity_(opacity), filter_(filter), draw_(std::move(draw)) {
  start(target, layer, nullptr, 0);
}

RasterFills::LayerJob::LayerJob(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity,
                                KeptLayer& layer, quint64 look, std::function<void(QPainter&)> draw,
                                SmoothScale::Filter filter)
    : drawnArea_(drawnArea), area_(area), opacity_(opacity), filter_(filter), draw_(std::move(draw)) {
  start(target, layer.pixels, &layer, look);
}

void RasterFills::LayerJob::start(QPainter& target, QImage& layer, KeptLayer* kept, quint64 look) {
  if (opacity_ <= 0 || area_.isEmpty() || drawnArea_.isEmpty() || !target.device()) return;
  const QTransform toDevice = target.deviceTransform();
  const QRect visible = visibleDevicePixels(target, toDevice.mapRect(area_));
  if (visible.isEmpty()) return;
  const bool stretched = drawnArea_ != area_;
  // A small drawing's fills are rarely handed off: it is painted directly.
  // A stretched one goes through the layer however small: drawn stretched
  // onto the target, it would meet a new scale every frame and keep nothing
  // between them.
  const bool direct = stretched ? toDevice.type() > QTransform::TxScale
                                : std::min(visible.width(), visible.height()) < smallestLayer;
  if (direct) {
    way_ = Way::direct;
    return;
  }
  way_ = Way::layer;
  // Stretched a little and smoothly, it is drawn through the stretch, as
  // sharp as at its own size; else at its own size, then resampled.
  resampled_ = stretched && !(filter_ == SmoothScale::Filter::smooth &&
                              isSlight(area_.width() / drawnArea_.width()) &&
                              isSlight(area_.height() / drawnArea_.height()));
  pixels_ = resampled_ ? toDevice.mapRect(drawnArea_).toAlignedRect()
            : kept     ? visibleDevicePixels(target, toDevice.mapRect(area_), false)
                       : visible;
  part_ = keptPixels(layer, pixels_.size());
  const QPainter::RenderHints hints = target.renderHints();
  const QTransform drawnOnDevice = stretched && !resampled_ ? stretchOnto(drawnArea_, area_) * toDevice : toDevice;
  const QTransform onLayer = drawnOnDevice * QTransform::fromTranslate(-pixels_.left(), -pixels_.top());
  if (kept) {
    const KeptLayer::Key key{look, drawnArea_.size(),
                             QTransform::fromTranslate(drawnArea_.left(), drawnArea_.top()) * onLayer,
                             pixels_.size(), int(hints)};
    if (kept->painted && kept->painted->matches(key)) return;
    kept->painted = key;
  }
  auto paint = [this, hints, onLayer] {
    part_.fill(Qt::transparent);
    QPainter p(&part_);
    p.setRenderHints(hints);
    p.setWorldTransform(onLayer);
    draw_(p);
  };
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool->contains(QThread::currentThread())) {
    paint();
    return;
  }
  pending_ = true;
  pool->start([this, paint] {
    paint();
    done_.release();
  });
}

RasterFills::LayerJob::~LayerJob() { wait(); }

void RasterFills::LayerJob::wait() {
  if (!pending_) return;
  done_.acquire();
  pending_ = false;
}

void RasterFills::LayerJob::finish(QPainter& target) {
  wait();
  if (way_ == Way::nothing) return;
  target.save();
  target.setOpacity(target.opacity() * opacity_);
  if (way_ == Way::direct) {
    if (drawnArea_ != area_) target.setWorldTransform(stretchOnto(drawnArea_, area_), true);
    draw_(target);
  } else if (!resampled_) {
    drawOnDevicePixels(target, part_, pixels_.topLeft());
  } else {
    // Where the layer's pixels land once what it holds covers `area`.
    const QTransform toDevice = target.deviceTransform();
    const QRectF deviceArea = toDevice.mapRect(area_), deviceDrawn = toDevice.mapRect(drawnArea_);
    const double kx = deviceArea.width() / deviceDrawn.width(), ky = deviceArea.height() / deviceDrawn.height();
    const QRectF landing(deviceArea.left() + (pixels_.left() - deviceDrawn.left()) * kx,
                         deviceArea.top() + (pixels_.top() - deviceDrawn.top()) * ky, pixels_.width() * kx,
                         pixels_.height() * ky);
    SmoothScale::drawOnDevice(target, landing, part_, filter_);
  }
  target.restore();
  way_ = Way::nothing;
}

void RasterFills::paintAsLayer(QPainter& target, const QRectF& area, double opacity, QImage& layer,
                               const std::function<void(QPainter&)>& draw) {
  LayerJob(target, area, area, opacity, layer, draw).finish(target);
}

void RasterFills::paintAsStretchedLayer(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity,
                                        QImage& layer, const std::function<void(QPainter&)>& draw) {
  LayerJob(target, drawnArea, area, opacity, layer, draw).finish(target);
}
