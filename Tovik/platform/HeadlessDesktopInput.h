#pragma once
// The desktop input of a session that reports nothing: the pointer stays
// where it was put and no other application sends events. Tests move the
// pointer and play other applications' events through it.

#include <map>
#include <vector>

#include "DesktopInput.h"

class HeadlessDesktopInput final : public DesktopInput {
 public:
  Pointer pointer() override { return pointer_; }
  bool setHotKey(std::optional<KeyPress> hotKey) override;
  // Refused unless `offerGrabs` said otherwise: such a session has no
  // system-wide keys.
  GrabId grabKey(const KeyPress& key, std::function<void()> onPress) override;
  void releaseKey(GrabId grab) override;
  bool offersGrabs() const override { return grabsOffered_; }
  QString name() const override { return QStringLiteral("headless"); }

  // Far away from any island until moved.
  void movePointer(QPointF position) {
    pointer_.position = position;
    if (onPointerActivity) onPointerActivity();
  }
  void setButtonsDown(bool down) {
    pointer_.buttonsDown = down;
    if (onPointerActivity) onPointerActivity();
  }

  const std::optional<KeyPress>& hotKey() const { return hotKey_; }
  // A session whose desktop grants grabs, as an X server does.
  void offerGrabs(bool offered) { grabsOffered_ = offered; }
  bool isGrabbed(const KeyPress& key) const;
  // Another application holds this combination: grabs of it are refused.
  void holdElsewhere(const KeyPress& key) { heldElsewhere_.push_back(key); }

  // Another application's events.
  // A key pressed anywhere: a grab takes it, else other applications' keys
  // reach `onKeyDown` (keys found by symbol: `onSymbolKeyDown`).
  void keyDown(uint16_t keyCode, uint64_t flags = 0);
  void mouseDown(Button button, QPointF position);
  void leftMouseUp();
  void scroll(const ScrollSample& sample);

 private:
  Pointer pointer_{QPointF(-10000, -10000), false};
  std::optional<KeyPress> hotKey_;
  bool grabsOffered_ = false;
  std::map<GrabId, std::pair<KeyPress, std::function<void()>>> grabs_;
  std::vector<KeyPress> heldElsewhere_;
  GrabId nextGrab_ = 1;
};
