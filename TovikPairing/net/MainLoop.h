#pragma once
// Runs work on the next turn of the Qt event loop. Used where the work may
// destroy the object whose callback is running (a timer, a notifier).

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>

namespace TovikPairing {

// Dropped when `alive` is gone or false by then.
inline void postToMainLoop(const std::shared_ptr<bool>& alive, std::function<void()> work) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [guard = std::weak_ptr<bool>(alive), work = std::move(work)] {
        if (auto a = guard.lock(); a && *a) work();
      },
      Qt::QueuedConnection);
}

}  // namespace TovikPairing
