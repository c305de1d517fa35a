#include "DesktopInput.h"

#include <QGuiApplication>

#include "HeadlessDesktopInput.h"
#ifdef TOVIK_HAVE_XCB_XINPUT
#include "X11DesktopInput.h"
#endif

std::unique_ptr<DesktopInput> DesktopInput::forPlatform() {
#ifdef TOVIK_HAVE_XCB_XINPUT
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto x11 = X11DesktopInput::connect()) return x11;
  }
#endif
  return std::make_unique<HeadlessDesktopInput>();
}

DesktopInput& DesktopInput::shared() {
  static DesktopInput* input = forPlatform().release();  // lives as long as the process
  return *input;
}
