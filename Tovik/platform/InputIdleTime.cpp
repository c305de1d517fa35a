/*
 * Chooses where the idle time comes from and, for Mutter, fetches it with an asynchronous D-Bus
 * call. The choice is made on the first shared() call and then kept, so a desktop without a Mutter
 * monitor gets none from each read rather than another backend.
 */
#include "InputIdleTime.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#ifdef TOVIK_HAVE_XCB_SCREENSAVER
#include "X11InputIdleTime.h"
#endif

std::unique_ptr<InputIdleTime> InputIdleTime::x11(const char* display) {
#ifdef TOVIK_HAVE_XCB_SCREENSAVER
  return X11InputIdleTime::connect(display);
#else
  (void)display;
  return nullptr;
#endif
}

std::unique_ptr<InputIdleTime> InputIdleTime::mutter(const QDBusConnection& bus) {
  return std::make_unique<MutterInputIdleTime>(bus);
}

std::unique_ptr<InputIdleTime> InputIdleTime::forPlatform() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // Null also comes from a build without the X11 backend; an xcb session then falls through to
    // Mutter.
    if (auto idle = x11()) return idle;
  }
  return mutter(QDBusConnection::sessionBus());
}

InputIdleTime& InputIdleTime::shared() {
  // Lives as long as the process.
  static InputIdleTime* idle = forPlatform().release();
  return *idle;
}

void MutterInputIdleTime::read(Reply reply) {
  if (!bus_.isConnected()) {
    reply(std::nullopt);
    return;
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                           QString::fromLatin1(interface), QStringLiteral("GetIdletime"));
  // The watcher has no parent and deletes itself once finished, which a timeout or error also
  // triggers. The handler captures only the reply, not this object.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [reply = std::move(reply)](QDBusPendingCallWatcher* w) {
                     const QDBusPendingReply<quint64> answer = *w;
                     w->deleteLater();
                     // Mutter answers in milliseconds: 2500 becomes 2.5 seconds.
                     if (answer.isError()) reply(std::nullopt);
                     else reply(static_cast<double>(answer.value()) / 1000.0);
                   });
}
