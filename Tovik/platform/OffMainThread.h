#pragma once
// Runs blocking work on the app's job pool (never Qt's global pool, which
// the raster engine's fills use) and hands its result to the main thread,
// where `done` runs on a later turn of the event loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <functional>

#include "RasterFills.h"

template <class T>
void runOffMain(std::function<T()> work, std::function<void(T)> done) {
  RasterFills::jobPool().start([work = std::move(work), done = std::move(done)] {
    T result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
  });
}

// The same for work that leaves its result where `done` finds it.
inline void runOffMain(std::function<void()> work, std::function<void()> done) {
  RasterFills::jobPool().start([work = std::move(work), done = std::move(done)] {
    work();
    QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
  });
}
