#pragma once
// The Qt application of a test process, waiting for the event loop,
// comparing drawn images and keeping what the screen shows.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "MonotonicClock.h"

// Created once per process, headless unless the test chose a platform.
inline QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "tovik-test";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Runs everything already queued on the event loop.
inline void drainEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// Runs the event loop until the condition holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds = 20) {
  const double deadline = MonotonicClock::now() + timeoutSeconds;
  while (!condition()) {
    if (MonotonicClock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The largest difference of any channel between two images of one size.
inline int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

#ifdef TOVIK_SCREENSHOT_DIR
// Keeps the whole screen as a PNG under the build folder's screenshots/ for a
// person to look at.
inline void saveScreen(const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name);
}
#endif
