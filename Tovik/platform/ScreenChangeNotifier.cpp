/*
 * Funnels Qt's screen signals into one notification that carries no details. The constructor
 * connects the application's signals and watches the screens already present; those added later
 * are watched as they arrive, and all the handlers end in `post`.
 */
#include "ScreenChangeNotifier.h"

#include <QGuiApplication>
#include <QScreen>
#include <set>

#include "NotificationCenter.h"

ScreenChangeNotifier::ScreenChangeNotifier(NotificationCenter& center, QObject* parent)
    : QObject(parent), center_(center) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a QGuiApplication there are no screens to follow, and nothing is connected.
  if (!app) return;
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch(screen);
    post();
  });
  connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { post(); });
  connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { post(); });
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void ScreenChangeNotifier::installOn(NotificationCenter& center) {
  static std::set<NotificationCenter*> installed;
  // A second call for the same centre stops here; another notifier would post each change twice.
  if (!installed.insert(&center).second) return;
  new ScreenChangeNotifier(center, QCoreApplication::instance());
}

void ScreenChangeNotifier::watch(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { post(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this](const QRect&) { post(); });
}

void ScreenChangeNotifier::post() { center_.post(PlatformNotification::screenParametersChanged); }
