#include "RasterFills.h"

#include <QThreadPool>

void RasterFills::fillOnFewThreads() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

QThreadPool& RasterFills::jobPool() {
  static QThreadPool* pool = new QThreadPool;  // lives as long as the process, as the global pool does
  return *pool;
}
