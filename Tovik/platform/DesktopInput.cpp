/*
 * Picks the backend for desktop input: X11 when Qt itself runs on xcb and the connection succeeds,
 * the headless one in every other case.
 */
#include "DesktopInput.h"

#include <QGuiApplication>

#include "HeadlessDesktopInput.h"
#ifdef TOVIK_HAVE_XCB_XINPUT
#include "X11DesktopInput.h"
#endif

std::unique_ptr<DesktopInput> DesktopInput::x11(const char* display) {
#ifdef TOVIK_HAVE_XCB_XINPUT
  return X11DesktopInput::connect(display);
#else
  (void)display;
  return nullptr;
#endif
}

std::unique_ptr<DesktopInput> DesktopInput::forPlatform() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto input = x11()) return input;
  }
  return std::make_unique<HeadlessDesktopInput>();
}

DesktopInput& DesktopInput::shared() {
  // Released and never deleted, so no destructor runs while the process tears down its statics.
  static DesktopInput* input = forPlatform().release();  // lives as long as the process
  return *input;
}
