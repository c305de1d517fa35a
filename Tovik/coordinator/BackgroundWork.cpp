#include "BackgroundWork.h"

#include <QMetaObject>

namespace {

template <class Future>
bool waitReady(Future& future, std::chrono::milliseconds timeout) {
  if (!future.valid() || future.wait_for(timeout) != std::future_status::ready) return false;
  try {
    future.get();
    return true;
  } catch (...) {
    // A broken promise still means the work is over.
    return true;
  }
}

}  // namespace

BackgroundWork::BackgroundWork() { pool_.setMaxThreadCount(4); }

BackgroundWork::~BackgroundWork() { pool_.waitForDone(); }

void BackgroundWork::start(std::function<void()> job, std::function<void()> deliver) {
  QObject* context = &context_;
  pool_.start([job = std::move(job), deliver = std::move(deliver), context] {
    job();
    // The context lives until the pool is drained, so posting to it is safe;
    // its release drops the delivery.
    QMetaObject::invokeMethod(context, deliver, Qt::QueuedConnection);
  });
}

void BackgroundWork::await(std::future<void> future, std::chrono::milliseconds timeout, std::function<void(bool)> done) {
  auto shared = std::make_shared<std::future<void>>(std::move(future));
  run<bool>([shared, timeout] { return waitReady(*shared, timeout); }, std::move(done));
}

void BackgroundWork::await(std::shared_future<void> future, std::chrono::milliseconds timeout,
                           std::function<void(bool)> done) {
  run<bool>([future, timeout]() mutable { return waitReady(future, timeout); }, std::move(done));
}

bool BackgroundWork::waitForDone(std::chrono::milliseconds timeout) {
  return pool_.waitForDone(static_cast<int>(timeout.count()));
}
