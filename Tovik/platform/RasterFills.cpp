#include "RasterFills.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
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

// Device rows below which no fill of a drawing has enough spans (about
// three a row) to be split over the pool.
constexpr int smallestHandedOffHeight = 32;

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
  if (target.hasClipping()) pixels &= toDevice.mapRect(target.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (pixels.isEmpty()) return;
  // Fills a few dozen rows tall are never handed off: a small drawing is
  // painted directly.
  if (pixels.height() < smallestHandedOffHeight) {
    target.save();
    target.setOpacity(target.opacity() * opacity);
    draw(target);
    target.restore();
    return;
  }
  const double ratio = target.device()->devicePixelRatio();
  if (layer.width() < pixels.width() || layer.height() < pixels.height() || layer.devicePixelRatio() != ratio) {
    // Grown with room to spare, so that a breathing drawing does not
    // reallocate every frame.
    layer = QImage(QSize(pixels.width() + 16, pixels.height() + 16), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
  }
  const QRect used(QPoint(0, 0), pixels.size());
  onFillThread([&] {
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(used.topLeft() / ratio, used.size() / ratio), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHints(target.renderHints());
    p.setClipRect(QRectF(used.topLeft() / ratio, used.size() / ratio));
    // The target's device transform, moved to the layer's corner; the
    // layer's own pixel ratio is undone so the two land on the same pixels.
    p.setWorldTransform(toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()) *
                        QTransform::fromScale(1 / ratio, 1 / ratio));
    draw(p);
  });
  target.save();
  target.resetTransform();
  target.setOpacity(target.opacity() * opacity);
  target.drawImage(QRectF(pixels.topLeft() / ratio, pixels.size() / ratio), layer,
                   QRectF(QPointF(0, 0), pixels.size()));
  target.restore();
}
