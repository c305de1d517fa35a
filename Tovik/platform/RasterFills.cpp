#include "RasterFills.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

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
  QRect pixels = toDevice.mapRect(area).toAlignedRect();
  pixels &= QRect(0, 0, target.device()->width() * target.device()->devicePixelRatio(),
                  target.device()->height() * target.device()->devicePixelRatio());
  if (target.hasClipping()) pixels &= toDevice.mapRect(target.clipBoundingRect()).toAlignedRect();
  if (pixels.isEmpty()) return;
  // A small drawing's fills are rarely handed off: it is painted directly.
  if (std::min(pixels.width(), pixels.height()) < smallestLayer) {
    target.save();
    target.setOpacity(target.opacity() * opacity);
    draw(target);
    target.restore();
    return;
  }
  const double ratio = target.device()->devicePixelRatio();
  if (layer.width() < pixels.width() || layer.height() < pixels.height()) {
    // Grown with room to spare, so that a breathing drawing does not
    // reallocate every frame.
    layer = QImage(QSize(pixels.width() + 16, pixels.height() + 16), QImage::Format_ARGB32_Premultiplied);
  }
  // The part of the layer this frame uses, as an image of its own size.
  QImage part(layer.bits(), pixels.width(), pixels.height(), layer.bytesPerLine(), layer.format());
  part.setDevicePixelRatio(ratio);
  onFillThread([&] {
    part.fill(Qt::transparent);
    QPainter p(&part);
    p.setRenderHints(target.renderHints());
    // The target's device transform, moved to the layer's corner; the
    // layer's own pixel ratio is undone so the two land on the same pixels.
    p.setWorldTransform(toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()) *
                        QTransform::fromScale(1 / ratio, 1 / ratio));
    draw(p);
  });
  target.save();
  target.resetTransform();
  target.setOpacity(target.opacity() * opacity);
  target.drawImage(QPointF(pixels.topLeft()) / ratio, part);
  target.restore();
}
