#pragma once
// Desktop input on an X server, over a connection of its own: the pointer by
// query, other applications' keys, clicks and scrolling as XInput 2 raw
// events (seen without taking them from anyone), and the hot key as a
// passive key grab on the root window.
//
// Raw events carry no modifier state; it is followed from the raw presses
// and releases of the modifier keys. The pointer is asked for after raw
// pointer events, and otherwise about once a second (for warps), so an idle
// desktop costs at most one round trip a second. Raw events that Qt also
// delivers to one of this app's windows (the pointer over a window that
// takes input, a key while the app has the keyboard) are left to Qt. X11
// reports no scroll phases: a pause begins a new gesture.

#include <QObject>
#include <QPointF>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

#include "DesktopInput.h"

struct xcb_connection_t;
class QSocketNotifier;

class X11DesktopInput final : public QObject, public DesktopInput {
 public:
  // Nothing when no X server answers or it lacks XInput 2.2.
  static std::unique_ptr<X11DesktopInput> connect(const char* display = nullptr);
  ~X11DesktopInput() override;

  Pointer pointer() override;
  bool setHotKey(std::optional<KeyPress> hotKey) override;
  GrabId grabKey(const KeyPress& key, std::function<void()> onPress) override;
  void releaseKey(GrabId grab) override;
  bool offersGrabs() const override { return true; }
  QString name() const override { return QStringLiteral("x11"); }

  // Reads and handles what the server sent; also run when the connection's
  // socket becomes readable.
  void readEvents();

 private:
  struct ScrollAxis {
    uint16_t number;
    bool vertical;
    double increment;
  };
  struct ScrollDevice {
    std::vector<ScrollAxis> axes;
    bool touchpad = false;
    bool natural = false;
  };

  // One key combination grabbed on the root window, in every lock variant.
  struct Grab {
    uint32_t keycode = 0;
    std::vector<uint16_t> modifiers;
  };
  struct KeyGrab {
    KeyPress key;
    Grab grab;
    std::function<void()> onPress;
  };

  X11DesktopInput(xcb_connection_t* connection, uint32_t root, uint8_t xinputOpcode);
  std::optional<Grab> grab(const KeyPress& key);
  void ungrab(Grab& grab);
  const KeyGrab* keyGrabOf(const KeyPress& key) const;
  Pointer queryPointer();
  void handle(const void* event);
  void rawKey(bool press, uint32_t keycode, uint32_t flags, uint32_t time);
  void rawButton(bool press, uint32_t button, uint32_t flags);
  void rawMotion(const void* event);
  void loadDevices();
  void loadModifierMap();
  void loadSymbolKeys();
  // VirtualKey code of an X key code, and back.
  std::optional<uint16_t> codeOf(uint32_t keycode) const;
  std::optional<uint32_t> keycodeOf(uint16_t code) const;
  uint64_t heldFlags() const;
  QPointF toLogical(double x, double y) const;
  bool ownWindowTakesInputAt(QPointF global) const;
  bool ownAppHasKeyboard(uint32_t keyTime) const;

  xcb_connection_t* connection_;
  uint32_t root_;
  uint8_t xinputOpcode_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // The server time of the last key press Qt read for one of our windows.
  struct OwnKeys;
  std::unique_ptr<OwnKeys> ownKeys_;
  std::optional<KeyPress> hotKey_;
  Grab hotKeyGrab_;
  std::map<GrabId, KeyGrab> keyGrabs_;
  GrabId nextGrab_ = 1;
  std::map<uint16_t, ScrollDevice> scrollDevices_;
  bool devicesLoaded_ = false;
  std::bitset<256> heldKeys_;
  std::map<uint8_t, uint64_t> modifierKeys_;  // X key code → flag
  std::map<uint8_t, uint16_t> symbolKeys_;    // X key code → code of a key found by symbol
  ScrollPhaseTracker scrollPhases_;
  QPointF lastPointer_;
  // How long a query answers the polls while no raw event came: a little
  // under a second, so a poll every half second asks every other time.
  static constexpr double refreshPeriod = 0.9;
  Pointer lastKnown_;
  bool pointerStale_ = true;
  double lastQueryTime_ = 0;
};
