#pragma once
// Qt's raster engine hands the rows of every large fill to Qt's global thread
// pool and waits for them, unless the painting thread is itself one of that
// pool's threads. The island's fills are small: the hand-off (a wake of a
// pool thread and a wait for it, twice a fill) costs more than the fill, and
// on a busy machine it holds a frame for as long as the pool thread is kept
// from running. So the global pool keeps one thread, the app's own blocking
// jobs run on a pool of their own (where a long file copy never holds up a
// frame), and drawings made of many fills (the mascot, the team's robots)
// are painted on the global pool's thread in one hand-off, into a layer
// that the painting thread then copies.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSemaphore>
#include <QSizeF>
#include <QTransform>
#include <functional>
#include <optional>

#include "SmoothScale.h"

class QPainter;
class QThreadPool;

namespace RasterFills {
// After the application object exists, before anything is drawn.
void fillOnFewThreads();
// The pool for the app's blocking jobs (never Qt's global one).
QThreadPool& jobPool();

// Draws `draw` as if it painted through `target` (its transform, its device's
// pixel ratio), onto the pixels `area` covers, at `opacity` as one layer:
// painted into `layer` (kept by the caller and reused) on the global pool's
// thread while this thread waits, then copied onto `target` unscaled. A
// drawing too small for its fills to be handed off is painted directly.
// `draw` must not touch widgets or pixmaps; everything it reads stays
// unchanged while it runs, since the calling thread waits.
void paintAsLayer(QPainter& target, const QRectF& area, double opacity, QImage& layer,
                  const std::function<void(QPainter&)>& draw);
// Same, but `draw` paints `drawnArea`, and its layer is stretched smoothly
// over `area`: a drawing that grows or shrinks for a moment is drawn at one
// size, where what it keeps between frames stays valid. Stretched by a few
// per cent at most, it is drawn through the stretch instead: its fills cost
// little more at that size than at its own, and the resampling, a second
// pass over every pixel, is saved.
void paintAsStretchedLayer(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity,
                           QImage& layer, const std::function<void(QPainter&)>& draw);
// The most a stretch counts as a few per cent, either way.
constexpr double slightStretch = 1.1;

// A layer kept from one drawing to the next with what it was painted for: a
// drawing whose look, size and place on the device's pixels are those of the
// last one is copied from it, not painted again. Only for a drawing that
// depends on nothing but its look and where its area lies: its owner tells
// its look as a number that changes whenever anything it draws changes.
struct KeptLayer {
  QImage pixels;
  struct Key {
    quint64 look = 0;
    QSizeF size;           // of the drawn area
    QTransform onPixels;   // from the drawn area's top-left onto the layer
    QSize pixelSize;       // of the layer's part painted
    int hints = 0;
    bool matches(const Key& other) const;
  };
  std::optional<Key> painted;
};

// A stretched layer (as above) painted on the global pool's thread while
// the calling thread draws what lies beneath it: made, it hands the drawing
// off; `finish` waits for it and puts it onto the target, whose transform
// and clip must be those it was made with. Until it is finished (or
// destroyed, which waits too), what `draw` reads stays unchanged and `layer`
// untouched; the calling thread may paint meanwhile, but not with what
// `draw` uses. `filter` is how a stretched layer is sampled onto the target.
class LayerJob {
 public:
  LayerJob(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity, QImage& layer,
           std::function<void(QPainter&)> draw, SmoothScale::Filter filter = SmoothScale::Filter::smooth);
  // Kept with its look: a layer out of date covers all of the drawing on
  // the device, clipped or not, so that a later part of the same frame
  // copies it too.
  LayerJob(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity, KeptLayer& layer,
           quint64 look, std::function<void(QPainter&)> draw,
           SmoothScale::Filter filter = SmoothScale::Filter::smooth);
  ~LayerJob();
  LayerJob(const LayerJob&) = delete;
  LayerJob& operator=(const LayerJob&) = delete;

  void finish(QPainter& target);

 private:
  enum class Way { nothing, direct, layer };
  void start(QPainter& target, QImage& layer, KeptLayer* kept, quint64 look);
  void wait();

  Way way_ = Way::nothing;
  QRectF drawnArea_, area_;
  double opacity_;
  SmoothScale::Filter filter_;
  std::function<void(QPainter&)> draw_;
  bool resampled_ = false;  // the layer holds `drawnArea`, to be stretched over `area`
  QRect pixels_;     // the device pixels the layer covers
  QImage part_;      // the part of the layer painted
  QSemaphore done_;  // released once the pool's thread has painted it
  bool pending_ = false;
};
}  // namespace RasterFills
