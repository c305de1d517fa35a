#pragma once
// What the desktop session tells of the pointer, and of the keys, clicks and
// scrolling that go to other applications. Events of this app's own windows
// are not reported here; they arrive as Qt events (AppEventMonitor).
//
// Backends: X11 (xcb) where the app runs on an X server, headless elsewhere
// (tests, the offscreen platform, Wayland), chosen once at start-up. Main
// thread only; the callbacks run on the main thread.

#include <QPointF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ScrollSample.h"

class DesktopInput {
 public:
  struct Pointer {
    QPointF position;  // global, in Qt's coordinates (top-left origin, y downwards)
    bool buttonsDown = false;
  };
  struct KeyPress {
    uint16_t keyCode = 0;  // VirtualKey code
    uint64_t flags = 0;    // VirtualKey modifier flags
  };
  enum class Button { left, right };

  virtual ~DesktopInput() = default;

  // The backend for the platform Qt runs on; created on first use.
  static DesktopInput& shared();
  static std::unique_ptr<DesktopInput> forPlatform();
  // The X11 backend on a display (the default one when null), whatever Qt
  // runs on; nothing without an X server with XInput 2.2.
  static std::unique_ptr<DesktopInput> x11(const char* display = nullptr);

  // One query of the pointer.
  virtual Pointer pointer() = 0;

  // The key combination that reaches `onKeyDown` even while another
  // application has the keyboard (and is kept from it); none removes it.
  // False when the desktop refused it (another application holds it).
  virtual bool setHotKey(std::optional<KeyPress> hotKey) = 0;

  // A further key combination kept from every application, ours included,
  // with its own callback; independent of the hot key and of other grabs.
  // Zero when refused (another application holds it, or the session offers
  // no system-wide keys); otherwise the grab's id for `releaseKey`.
  using GrabId = int;
  virtual GrabId grabKey(const KeyPress& key, std::function<void()> onPress) = 0;
  virtual void releaseKey(GrabId grab) = 0;

  // The session lets the app take keys system-wide (an X server does).
  virtual bool offersGrabs() const = 0;

  // Name of the backend, for diagnostics.
  virtual QString name() const = 0;

  // Events of other applications.
  std::function<void(const KeyPress&)> onKeyDown;
  std::function<void(Button, QPointF)> onMouseDown;  // left or right press at a global point
  std::function<void()> onLeftMouseUp;
  // A key found by symbol (VirtualKey::keysym: volume, brightness) pressed
  // while someone else holds it; seen, never taken. Our own grabs of such
  // keys go to their grab's callback instead.
  std::function<void(const KeyPress&)> onSymbolKeyDown;
  std::function<void(const ScrollSample&)> onScroll;
  // The pointer moved or a button changed, anywhere on the desktop (this
  // app's windows included), so a pointer query may give a new answer.
  std::function<void()> onPointerActivity;
};
