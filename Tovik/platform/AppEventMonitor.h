#pragma once
// The mouse, key and scroll events of this app's own windows, seen before
// the window under them gets them: an application-wide event filter. A key
// handler may keep the key from the window. Main thread only.

#include <QObject>
#include <QPointF>
#include <functional>

#include "DesktopInput.h"
#include "ScrollSample.h"

class AppEventMonitor : public QObject {
 public:
  // Watches the running application until released.
  AppEventMonitor();
  ~AppEventMonitor() override;

  // Global positions in Qt's coordinates.
  std::function<void(QPointF)> onLeftMouseDown;
  std::function<void(QPointF)> onLeftMouseDragged;
  std::function<void(QPointF)> onLeftMouseUp;
  // True keeps the key from the window.
  std::function<bool(const DesktopInput::KeyPress&)> onKeyDown;
  std::function<void(const ScrollSample&)> onScroll;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ScrollPhaseTracker scrollPhases_;
};
