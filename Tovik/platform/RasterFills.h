#pragma once
// Qt's raster engine hands the rows of every large fill to Qt's global thread
// pool and waits for them. The island's fills are small: the hand-off to
// many threads (a wake of each and a wait for the slowest) costs more than
// it saves, and on a busy machine it holds a frame for as long as the
// slowest pool thread is kept from running. The global pool is therefore
// kept to one thread, and the app's own blocking jobs run on a pool of their
// own, where a long file copy never holds up a frame.

class QThreadPool;

namespace RasterFills {
// After the application object exists, before anything is drawn.
void fillOnFewThreads();
// The pool for the app's blocking jobs (never Qt's global one).
QThreadPool& jobPool();
}  // namespace RasterFills
