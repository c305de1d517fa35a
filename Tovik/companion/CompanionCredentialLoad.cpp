/*
 * Runs the blocking load on a pool thread, then posts the outcome to the application object's
 * event loop.
 */
#include "CompanionCredentialLoad.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "RasterFills.h"

#include "CompanionFailure.h"

void loadCredentialInBackground(std::shared_ptr<CompanionCredentialStorage> storage, QObject* receiver,
                                std::function<void(CompanionLoadResult)> done) {
  RasterFills::jobPool().start([storage = std::move(storage), guard = QPointer<QObject>(receiver), done = std::move(done)] {
    CompanionLoadResult result;
    try {
      result.credential = storage->load();
    } catch (const CompanionError&) {
      result.failed = true;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done, result = std::move(result)] {
          // Tested only now, on the application's thread, because the receiver may have been
          // destroyed while the load ran; then the result is dropped.
          if (guard) done(result);
        },
        Qt::QueuedConnection);
  });
}
