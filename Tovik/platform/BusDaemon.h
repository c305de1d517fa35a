#pragma once
// Questions to the session bus's own daemon (who owns a name, whether a
// caller is still connected), asked without waiting on the asking thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <functional>

class QObject;

namespace BusDaemon {

// A call of the daemon's `method` with `arguments`.
QDBusMessage call(const QString& method, const QVariantList& arguments);

// Sends that call and hands its reply (an error message when it failed) to
// `answered`, on `context`'s thread.
void ask(QDBusConnection bus, QObject* context, const QString& method, const QVariantList& arguments,
         std::function<void(const QDBusMessage& reply)> answered);

}  // namespace BusDaemon
