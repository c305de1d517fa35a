/*
 * Calls the handlers registered under a posted name, in order of registration. `post` runs
 * `deliver` directly on the application's thread and otherwise queues it there. Both reach the
 * centre through `self_`, a shared cell holding its address, to notice when it is gone.
 */
#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

NotificationCenter::NotificationCenter() : self_(std::make_shared<NotificationCenter*>(this)) {}

// Nulled as well as released: a delivery in progress holds the cell locked, so its expiry alone
// would not show.
NotificationCenter::~NotificationCenter() { *self_ = nullptr; }

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter();  // lives as long as the process
  return *center;
}

NotificationCenter& NotificationCenter::workspace() {
  static auto* center = new NotificationCenter();
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Handler handler) {
  const Token token = nextToken_++;
  observers_.push_back({token, name, std::move(handler)});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::erase_if(observers_, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
  Notification notification{name, object};
  auto* app = QCoreApplication::instance();
  // Without an application object there is no event loop to queue to, so handlers run on the
  // caller's thread.
  if (!app || QThread::currentThread() == app->thread()) {
    deliver(notification);
    return;
  }
  std::weak_ptr<NotificationCenter*> weak = self_;
  QMetaObject::invokeMethod(
      app,
      [weak, notification] {
        if (auto self = weak.lock(); self && *self) (*self)->deliver(notification);
      },
      Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification& notification) {
  // Observers may add or remove observers while they run: take the tokens
  // first and look each one up again before calling it.
  std::vector<Token> tokens;
  for (const auto& o : observers_)
    if (o.name == notification.name) tokens.push_back(o.token);
  std::weak_ptr<NotificationCenter*> weak = self_;
  for (Token token : tokens) {
    auto self = weak.lock();
    if (!self || !*self) return;  // an observer released the centre
    // An observer removed by an earlier handler is skipped; one added meanwhile waits for the next
    // post.
    auto it = std::find_if(observers_.begin(), observers_.end(), [token](const Observer& o) { return o.token == token; });
    if (it == observers_.end()) continue;
    // Copied, since a handler that removes itself would otherwise destroy the function being run.
    Handler handler = it->handler;
    handler(notification);
  }
}
