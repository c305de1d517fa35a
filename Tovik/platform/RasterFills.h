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
#include <QRectF>
#include <functional>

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
// size, where what it keeps between frames stays valid.
void paintAsStretchedLayer(QPainter& target, const QRectF& drawnArea, const QRectF& area, double opacity,
                           QImage& layer, const std::function<void(QPainter&)>& draw);
}  // namespace RasterFills
