/*
 * Chooses the source of the active window's class: X11 when Qt runs on xcb and the connection
 * succeeds, otherwise the headless backend, whose answer changes only through activate.
 */
#include "FrontmostApplication.h"

#include <QGuiApplication>

#include "NotificationCenter.h"
#ifdef TOVIK_HAVE_XCB
#include "X11FrontmostApplication.h"
#endif

void HeadlessFrontmostApplication::activate(std::optional<QString> windowClass) {
  windowClass_ = std::move(windowClass);
  // Posted after the new class is stored, so an observer that asks windowClass in response gets
  // the new one.
  center_.post(PlatformNotification::didActivateApplication);
}

std::unique_ptr<FrontmostApplication> FrontmostApplication::x11(NotificationCenter& center, const char* display) {
#ifdef TOVIK_HAVE_XCB
  return X11FrontmostApplication::connect(center, display);
#else
  (void)center;
  (void)display;
  return nullptr;
#endif
}

std::unique_ptr<FrontmostApplication> FrontmostApplication::forPlatform(NotificationCenter& center) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto frontmost = x11(center)) return frontmost;
  }
  return std::make_unique<HeadlessFrontmostApplication>(center);
}

FrontmostApplication& FrontmostApplication::shared() {
  // Lives as long as the process.
  static FrontmostApplication* frontmost = forPlatform(NotificationCenter::workspace()).release();
  return *frontmost;
}
