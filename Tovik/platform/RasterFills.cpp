#include "RasterFills.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "DevicePixels.h"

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
  if (layer.width() < pixels.width() || layer.height() < pixels.height()) {
    // Grown with room to spare, so that a breathing drawing does not
    // reallocate every frame.
    layer = QImage(QSize(pixels.width() + 16, pixels.height() + 16), QImage::Format_ARGB32_Premultiplied);
  }
  // The part of the layer this frame uses, as an image of its own size, one
  // of its pixels to one of the target's.
  QImage part(layer.bits(), pixels.width(), pixels.height(), layer.bytesPerLine(), layer.format());
  onFillThread([&] {
    part.fill(Qt::transparent);
    QPainter p(&part);
    p.setRenderHints(target.renderHints());
    p.setWorldTransform(toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    draw(p);
  });
  drawOnDevicePixels(target, part, pixels.topLeft());
  target.restore();
}
