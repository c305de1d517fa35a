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

// Runs `work` on the global pool's thread and waits for it; inline when this
// is that thread already.
void onFillThread(const std::function<void()>& work) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool->contains(QThread::currentThread())) {
    work();
    return;
  }
  QSemaphore done;
  pool->start([&] {
    work();
    done.release();
  });
  done.acquire();
}

// Paints `draw` through `target`'s transform onto `layer`, its top-left
// pixel on the target's device pixel `pixels.topLeft()`; the part of the
// layer used, as an image of its own.
QImage paintLayer(QPainter& target, const QRect& pixels, QImage& layer, const std::function<void(QPainter&)>& draw) {
  if (layer.width() < pixels.width() || layer.height() < pixels.height()) {
    // Grown with room to spare, so that a breathing drawing does not
    // reallocate every frame.
    layer = QImage(QSize(pixels.width() + 16, pixels.height() + 16), QImage::Format_ARGB32_Premultiplied);
  }
  QImage part(layer.bits(), pixels.width(), pixels.height(), layer.bytesPerLine(), layer.format());
  onFillThread([&] {
    part.fill(Qt::transparent);
    QPainter p(&part);
    p.setRenderHints(target.renderHints());
    p.setWorldTransform(target.deviceTransform() * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    draw(p);
  });
  return part;
}

}  // namespace

void RasterFills::paintAsLayer(QPainter& target, const QRectF& area, double opacity, QImage& layer,
                               const std::function<void(QPainter&)>& draw) {
  if (opacity <= 0 || area.isEmpty() || !target.device()) return;
  const QTransform toDevice = target.deviceTransform();
  const QRect pixels = visibleDevicePixels(target, toDevice.mapRect(area));
  if (pixels.isEmpty()) return;
  target.save();
  target.setOpacity(target.opacity() * opacity);
  // A small drawing's fills are rarely handed off: it is painted directly.
  if (std::min(pixels.width(), pixels.height()) < smallestLayer) {
    draw(target);
    target.restore();
    return;
  }
  const QImage part = paintLayer(target, pixels, layer, draw);
  drawOnDevicePixels(target, part, pixels.topLeft());
  target.restore();
}

void RasterFills::paintAsStretchedLayer(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity,
                                        QImage& layer, const std::function<void(QPainter&)>& draw) {
  if (opacity <= 0 || area.isEmpty() || drawnArea.isEmpty() || !target.device()) return;
  const QTransform toDevice = target.deviceTransform();
  const QRectF deviceArea = toDevice.mapRect(area);
  if (visibleDevicePixels(target, deviceArea).isEmpty()) return;
  const QRectF deviceDrawn = toDevice.mapRect(drawnArea);
  const QRect pixels = deviceDrawn.toAlignedRect();
  target.save();
  target.setOpacity(target.opacity() * opacity);
  // However small, it goes through the layer: drawn stretched directly, it
  // would meet a new scale every frame and keep nothing between them.
  if (toDevice.type() > QTransform::TxScale) {
    target.translate(area.topLeft());
    target.scale(area.width() / drawnArea.width(), area.height() / drawnArea.height());
    target.translate(-drawnArea.topLeft());
    draw(target);
    target.restore();
    return;
  }
  const QImage part = paintLayer(target, pixels, layer, draw);
  // Where the layer's pixels land once what it holds covers `area`.
  const double kx = deviceArea.width() / deviceDrawn.width(), ky = deviceArea.height() / deviceDrawn.height();
  const QRectF stretched(deviceArea.left() + (pixels.left() - deviceDrawn.left()) * kx,
                         deviceArea.top() + (pixels.top() - deviceDrawn.top()) * ky, pixels.width() * kx,
                         pixels.height() * ky);
  SmoothScale::drawOnDevice(target, stretched, part);
  target.restore();
}
