/*
 * Filters the application's events and passes left-button, key and wheel input to whichever
 * callbacks are set. Mouse and wheel events go on to the window whatever the callback does; a key
 * is held back when onKeyDown returns true. Being on the application object, the filter runs
 * before the receiver's own handling.
 */
#include "AppEventMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "MonotonicClock.h"
#include "VirtualKey.h"

AppEventMonitor::AppEventMonitor() {
  // Without an application object nothing is installed, so the monitor must be made after it.
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

AppEventMonitor::~AppEventMonitor() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool AppEventMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Each input event passes the window first, then its widgets: seen once.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton && onLeftMouseDown) onLeftMouseDown(e->globalPosition());
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if ((e->buttons() & Qt::LeftButton) && onLeftMouseDragged) onLeftMouseDragged(e->globalPosition());
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton && onLeftMouseUp) onLeftMouseUp(e->globalPosition());
      return false;
    }
    case QEvent::KeyPress: {
      auto* e = static_cast<QKeyEvent*>(event);
      const auto code = VirtualKey::fromKeyEvent(*e);
      if (!code || !onKeyDown) return false;
      return onKeyDown({*code, VirtualKey::flagsFromQt(e->modifiers())});
    }
    case QEvent::Wheel: {
      if (!onScroll) return false;
      bool phased = false;
      ScrollSample s = ScrollSample::fromWheelEvent(*static_cast<QWheelEvent*>(event), &phased);
      // Samples not marked as phased go through the tracker first, with the current time, so
      // onScroll gets them after that step.
      if (!phased) scrollPhases_.apply(s, MonotonicClock::now());
      onScroll(s);
      return false;
    }
    default: return false;
  }
}
