#pragma once
// Runs blocking work on the process's thread pool and hands its result to
// the main thread, where `done` runs on a later turn of the event loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <functional>

template <class T>
void runOffMain(std::function<T()> work, std::function<void(T)> done) {
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
    T result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
  });
}

// The same for work that leaves its result where `done` finds it.
inline void runOffMain(std::function<void()> work, std::function<void()> done) {
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
    work();
    QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
  });
}
